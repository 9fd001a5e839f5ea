#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// A pseudo-terminal pair made in-process: the code under test opens
// devicePath() like a serial line, the test reads and writes raw bytes on the
// other side. For scripting exact replies (stray bytes, wrong addresses) that a
// module simulator would not produce.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return m_master >= 0; }
    QString devicePath() const { return m_path; }

    // Bytes of one frame: waits up to timeoutMs for the first byte, then
    // collects until the line has been quiet for gapMs.
    QByteArray readFrame(int timeoutMs = 5000, int gapMs = 20);
    // When the first byte of the last frame read arrived.
    std::chrono::steady_clock::time_point frameStarted() const { return m_frameStarted; }
    bool write(const QByteArray& bytes);
    // As a UART with a small FIFO hands a frame over: each byte once its ten
    // bits have passed at `baud`, counted from the call.
    bool writePaced(const QByteArray& bytes, int baud = 115200);
    // Discards whatever the other side has sent so far.
    void drain();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    std::chrono::steady_clock::time_point m_frameStarted;
};
