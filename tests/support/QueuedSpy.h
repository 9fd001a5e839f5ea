#pragma once

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QTest>
#include <QVariant>
#include <QVector>

// A QSignalSpy for a signal emitted in another thread. QSignalSpy records in
// the emitting thread while the test reads the list in its own; this spy has
// the emissions queued to the thread that made it and records them there, as
// the test's event loop runs (QTRY_*, wait()). The signal's argument types
// must be known to Qt's meta-type system, as for QSignalSpy.
class QueuedSpy : public QObject, public QList<QList<QVariant>>
{
public:
    template <typename Signal>
    QueuedSpy(const typename QtPrivate::FunctionPointer<Signal>::Object* sender, Signal signal)
    {
        const QMetaMethod method = QMetaMethod::fromSignal(signal);
        for (int i = 0; i < method.parameterCount(); ++i)
            m_types << method.parameterType(i);
        // The one method of this spy is the first past QObject's.
        QMetaObject::connect(sender, method.methodIndex(), this,
            QObject::staticMetaObject.methodCount(), Qt::QueuedConnection, nullptr);
    }

    // Runs the event loop until one more emission is recorded.
    bool wait(int timeoutMs = 5000)
    {
        const int before = count();
        return QTest::qWaitFor([&] { return count() > before; }, timeoutMs);
    }

    int qt_metacall(QMetaObject::Call call, int id, void** args) override
    {
        id = QObject::qt_metacall(call, id, args);
        if (id < 0)
            return id;
        if (call == QMetaObject::InvokeMetaMethod) {
            if (id == 0) {
                QList<QVariant> values;
                for (int i = 0; i < m_types.size(); ++i)
                    values << QVariant(m_types.at(i), args[i + 1]);
                append(values);
            }
            --id;
        }
        return id;
    }

private:
    QVector<int> m_types;
};
