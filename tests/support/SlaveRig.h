#pragma once

#include "ExtModbus/ExtModbusTypes.h"

#include <memory>

class QThread;
class cExtModbus;
class cLoginBackoff;
class ModbusSlaveWorker;

// One Modbus slave engine with its data handler, wired as the main window
// wires them, running in its own thread. Opened with the current system
// options (set systemOptions.Modbus.Port = 0 for a free TCP port). A
// wrong-password table handed in (with the test's clock) replaces the
// engine's own.
class SlaveRig
{
public:
    explicit SlaveRig(BackendTypes backend, cLoginBackoff* backoff = nullptr);
    ~SlaveRig();
    SlaveRig(const SlaveRig&) = delete;
    SlaveRig& operator=(const SlaveRig&) = delete;

    cExtModbus& engine() { return *m_engine; }
    ModbusSlaveWorker& handler() { return *m_handler; }
    int initResult() const { return m_initResult; }
    // The TCP port once listening, 0 if not within the time.
    int waitForPort(int timeoutMs = 5000) const;
    // Asks the loop to re-open its backend, as a settings change does.
    void reinit();
    void stop();

private:
    std::unique_ptr<cExtModbus> m_engine;
    std::unique_ptr<ModbusSlaveWorker> m_handler;
    std::unique_ptr<QThread> m_thread;
    int m_initResult = 0;
};
