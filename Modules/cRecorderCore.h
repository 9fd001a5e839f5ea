#pragma once

#include "Core/Edition.h"
#include <QByteArray>

#include <QObject>
#include <QString>

#include <memory>

class QThread;
class cClockTimer;
class cWorkerThread;
class parserObject;
class worker;

// The measurement core without any widget: the bus worker and the reply
// parser in threads of their own, the slot module objects, the relays, the
// channel, steel and display-board objects of the edition in the registry
// lists, module detection on a timer, and the ordered shutdown. The main
// window holds one and calls the steps in its start-up order; the bus
// end-to-end tests use the same core.
//
// Every step runs in the thread that owns the core (the GUI thread in the
// program); the objects it creates live there, their timers included.
//
// cRecorderCore (widget-free, in ravelstock_logic): owns the bus worker and
// parser threads and their objects, the slot module objects (slots 1 to 6), the
// relays, the analog inputs or the steel inputs and display boards (registry
// lists filled under their mutexes) and the module-detection timer. Steps in
// start-up order: startBus, startParser, createModules, createRelays,
// createAnalogInputs / createSteel, startDetection. shutdown() (also the
// destructor) stops detection, ends the worker and the parser and joins both
// threads, deletes them, empties the parser queue, then deletes every object it
// put into the registry and empties those lists, so a second core starts clean.
// cApplicationRoot holds one; MainWindow calls the steps from Init (InitDevices, InitRelays,
// InitAnalogIn, InitSteel are one call each); tst_devicesbus runs the same core
// against the simulator. New channel kinds get a create… step here and one line
// in the matching Init….
class cRecorderCore : public QObject
{
    Q_OBJECT
public:
    explicit cRecorderCore(QObject* parent = nullptr);
    // shutdown().
    ~cRecorderCore() override;

    // Start-up steps, in this order. An empty port is the board's bus line.
    void startBus(const QString& port = QString());
    void startParser();
    // The six module objects, slots 1 to 6, and their detection timer (not
    // started yet); every slot is asked for its module at once.
    void createModules();
    void createRelays();
    // The objects of the edition: the 24 analog inputs (standard) or the
    // 12 steel inputs and display boards (steel).
    void createAnalogInputs();
    void createFrequencyInputs();
    void createAnalogOutputs();
    void createSteel();
    // Module detection for the edition every intervalMs, the first step at
    // once (for the modules that answered the probes of createModules). The
    // search of cModuleComplement::searching() ends at the step that finds
    // all six slots filled or comes a watchdog period after the probes.
    void startDetection(int edition, int intervalMs = 1000);
    void setEdition(int edition) { m_edition = edition; }

    // Stops detection, ends the worker and the parser and joins their
    // threads, then deletes every object the core put into the registry and
    // empties those lists. Safe to call twice.
    void shutdown();

    worker* busWorker() const;
    parserObject* parser() const;
    cClockTimer* detectionTimer() const { return m_detection; }

signals:
    // The bus line could not be opened (connected before startBus).
    void busConnectionError();
    // A detection step found other module types: slots 1 to 6, one byte each.
    void slotTypesChanged(const QByteArray& types);

public slots:
    // One detection step for the edition in force.
    void updateDevicesComplect();
    // The steel inputs' pause of the module polls.
    void devicesPause(int num, bool f);

    // Ends a worker thread: asks its loop to stop, quits it and waits.
    static void stopThread(QThread* thread);

private:
    int m_edition = EditionStandard;
    std::unique_ptr<cWorkerThread> m_bus;
    std::unique_ptr<cWorkerThread> m_parser;
    cClockTimer* m_detection = nullptr;
    // The monotonic reading at the start-up probes (-1: no search); the
    // search ends with a watchdog period and one detection step more.
    qint64 m_searchStartedMs = -1;
    bool m_ownsRegistry = false;
};
