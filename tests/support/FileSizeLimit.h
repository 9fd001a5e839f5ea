#pragma once

#include <csignal>

#include <sys/resource.h>

// No file grows beyond bytes while it lives (a full card); SIGXFSZ ignored,
// so a write past it fails short. The limit is the whole process's.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long long bytes)
    {
        m_got = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        m_signal = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_old;
        small.rlim_cur = rlim_t(bytes);
        m_set = m_got && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_got)
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isSet() const { return m_set; }

private:
    struct rlimit m_old;
    void (*m_signal)(int) = nullptr;
    bool m_got = false;
    bool m_set = false;
};
