#pragma once

#include <QtTest>

#include <atomic>
#include <functional>
#include <list>
#include <thread>

// Threads a test runs beside its GUI thread, each looping until stop is set.
// join() sets stop and lets the GUI loop turn until every thread has ended
// (one may be waiting for the GUI thread), then joins them; the destructor
// does the same, so a failed check never leaves a thread running.
class LoopThreads
{
public:
    LoopThreads() = default;
    LoopThreads(const LoopThreads&) = delete;
    LoopThreads& operator=(const LoopThreads&) = delete;
    ~LoopThreads() { join(); }

    std::atomic<bool> stop { false };

    void run(std::function<void()> fn)
    {
        m_threads.emplace_back([this, fn] {
            fn();
            ++m_finished;
        });
    }

    // True when every thread ended within the time.
    bool join(int timeoutMs = 60000)
    {
        stop = true;
        const int all = int(m_threads.size());
        const bool ended = QTest::qWaitFor([this, all] { return m_finished == all; }, timeoutMs);
        for (std::thread& t : m_threads)
            if (t.joinable())
                t.join();
        return ended;
    }

private:
    std::list<std::thread> m_threads;
    std::atomic<int> m_finished { 0 };
};
