/*
 * Joins a Modbus engine to its data handler, opens the backend and runs the engine in a thread of
 * its own. The thread starts whatever init() returned, so a test should look at initResult()
 * first.
 */
#include "support/SlaveRig.h"
#include "support/Poll.h"

#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cExtModbus.h"

#include <QElapsedTimer>
#include <QThread>

SlaveRig::SlaveRig(BackendTypes backend, cLoginBackoff* backoff)
    : m_engine(new cExtModbus(nullptr))
    , m_handler(new ModbusSlaveWorker(nullptr))
    , m_thread(new QThread())
{
    if (backoff)
        m_engine->setLoginBackoff(backoff);
    m_initResult = m_engine->init(backend);
    QObject::connect(m_thread.get(), &QThread::started, m_engine.get(), &cExtModbus::run);
    // Direct connections run each slot in the thread that emits, so the handler needs no event
    // loop or thread of its own.
    QObject::connect(m_engine.get(), &cExtModbus::signalActualizeParam, m_handler.get(),
        &ModbusSlaveWorker::slotUpdateExtIntefaceData, Qt::DirectConnection);
    QObject::connect(m_engine.get(), &cExtModbus::signalToWorkerWrite, m_handler.get(),
        &ModbusSlaveWorker::slotFromExtModbus, Qt::DirectConnection);
    QObject::connect(m_handler.get(), &ModbusSlaveWorker::signalToExtModbus, m_engine.get(),
        &cExtModbus::updateData, Qt::DirectConnection);
    m_engine->moveToThread(m_thread.get());
    m_thread->start();
}

SlaveRig::~SlaveRig()
{
    stop();
}

void SlaveRig::stop()
{
    if (!m_thread->isRunning())
        return;
    m_engine->finish();
    m_thread->requestInterruption();
    m_thread->quit();
    // Destroying a running QThread aborts the program, so the thread must have ended before the
    // members go.
    m_thread->wait();
}

void SlaveRig::reinit()
{
    m_engine->slotReinit();
}

int SlaveRig::waitForPort(int timeoutMs) const
{
    int port = 0;
    Poll::until([&] { return (port = m_engine->listeningPort()) != 0; }, timeoutMs, 5);
    return port;
}
