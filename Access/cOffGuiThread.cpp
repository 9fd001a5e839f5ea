/*
 * Makes slow work look like a plain blocking call.
 */
#include "Access/cOffGuiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <memory>

void cOffGuiThread::run(const std::function<void()>& work)
{
    if (!QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        work();
        return;
    }
    std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    // Connected before start(), so even work that ends at once leaves a queued quit for exec() to
    // find.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
}
