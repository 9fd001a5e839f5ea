#include "WorkerRig.h"

#include <QMutexLocker>

WorkerRig::WorkerRig(const QString& device, int responseTimeoutUs)
    : w(std::make_unique<worker>(nullptr, device))
{
    if (responseTimeoutUs != worker::responseTimeoutUs)
        w->setResponseTimeoutUs(responseTimeoutUs);
    QObject::connect(
        w.get(), &worker::transReply, w.get(),
        [this](Transaction& tr) {
            QMutexLocker lock(&m_mutex);
            m_replies.push_back(tr);
        },
        Qt::DirectConnection);
    QObject::connect(&thread, &QThread::started, w.get(), &worker::run);
    w->moveToThread(&thread);
}

WorkerRig::~WorkerRig()
{
    stop();
}

bool WorkerRig::stop()
{
    if (!w)
        return true;
    w->finish();
    thread.quit();
    const bool ended = thread.wait(10000);
    w.reset();
    return ended;
}

int WorkerRig::replyCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_replies.size());
}

Transaction WorkerRig::reply(int i) const
{
    QMutexLocker lock(&m_mutex);
    return m_replies.at(size_t(i));
}

Transaction busRequest(dir_t dir, unsigned char slot, const char* name, qint32 count)
{
    Transaction tr(dir, slot, cRegistersMap::getOffsetByName(QString::fromLatin1(name)));
    tr.count = count;
    return tr;
}
