/*
 * Keeps a socat process that links two raw pseudo-terminals, reachable as two paths in a temporary
 * folder. The paths can be asked for at any time but lead to a terminal only after start() has
 * returned true.
 */
#include "support/SocatPty.h"
#include "support/Poll.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

SocatPty::SocatPty() = default;

SocatPty::~SocatPty()
{
    // Ends socat while the folder still exists; if it ignores the request for 3 s, it is killed.
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000)) {
            m_socat.kill();
            m_socat.waitForFinished(3000);
        }
    }
}

QString SocatPty::endA() const
{
    return m_dir.filePath(QStringLiteral("a"));
}

QString SocatPty::endB() const
{
    return m_dir.filePath(QStringLiteral("b"));
}

bool SocatPty::start(int timeoutMs)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_socat.setProcessChannelMode(QProcess::MergedChannels);
    m_socat.start(QStringLiteral("socat"),
        { QStringLiteral("pty,raw,echo=0,link=%1").arg(endA()),
            QStringLiteral("pty,raw,echo=0,link=%1").arg(endB()) });
    if (!m_socat.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("socat did not start: %1").arg(m_socat.errorString());
        return false;
    }
    // The poll also ends when socat has stopped running, so the check below looks at its state
    // again and reports its output as the reason.
    const bool paired = Poll::until(
        [&] {
            return (QFileInfo::exists(endA()) && QFileInfo::exists(endB()))
                || m_socat.state() != QProcess::Running;
        },
        timeoutMs);
    if (!paired || m_socat.state() != QProcess::Running) {
        m_error = QStringLiteral("socat made no pty pair: %1")
                      .arg(QString::fromLocal8Bit(m_socat.readAll()));
        return false;
    }
    return true;
}
