/*
 * Copies a picture on a pool thread and queues the result back through the application object, so
 * deliver() runs in the GUI thread. m_running is a plain bool, so start() has to be called in that
 * thread too.
 */
#include "Usb/cMnemoPictureCopy.h"

#include "Usb/cMnemoPictures.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

cMnemoPictureCopy::cMnemoPictureCopy(QObject* parent)
    : QObject(parent)
{
}

bool cMnemoPictureCopy::start(const QString& source, const QString& name)
{
    if (m_running)
        return false;
    m_running = true;
    QPointer<cMnemoPictureCopy> self(this);
    QThreadPool::globalInstance()->start([self, source, name] {
        const int result = cMnemoPictures::copyFromStick(source, name);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // The pointer is read only in the GUI thread, where the owner dies.
        QMetaObject::invokeMethod(
            app,
            [self, result] {
                if (self)
                    self->deliver(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void cMnemoPictureCopy::deliver(int result)
{
    // Cleared before the signal, so a slot of finished() can start the next copy at once.
    m_running = false;
    emit finished(result);
}
