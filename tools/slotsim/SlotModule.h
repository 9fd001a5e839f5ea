#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <vector>

// One simulated slot module: its register image, built from the recorder's
// register map, and what the module does with reads and writes. Times are
// seconds since the simulator started. Not thread-safe: the rack serialises.
class SlotModule
{
public:
    // Module type codes; 4AI/STEEL and 4AO/TABLO are personalities of one module.
    enum Type {
        Type4AI = 1,
        Type8RP = 2,
        TypeSTEEL = 3,
        Type6DI6RO = 4,
        Type4AO = 5,
        Type4PO = 6,
        TypeTABLO = 7
    };

    SlotModule(int slot, int type);

    // "4AI", ..., "TABLO" or a code 1..7; 0 for anything else.
    static int typeFromText(const QString& text);
    static QString typeName(int type);
    // The 16-bit answer to write to "hashRoot" for a module's unique id.
    static quint16 accessAnswer(const QByteArray& uniqueId);

    int slot() const { return m_slot; }
    int type() const { return m_type; }
    quint16* registers() { return m_regs.data(); }

    // Modbus exception code for a request, 0 when the module serves it.
    int checkRead(int address, int count) const;
    int checkWrite(int address, int count, const quint16* values) const;
    // Brings the live registers up to time t (before a read is answered).
    void refresh(double t);
    // Reacts to registers just written (already stored in the image).
    void afterWrite(int address, int count, double t);
    void countFrame(bool good);

    // Control: settings back to power-on values (channel -1: all channels).
    void forgetSettings(int channel);
    // A fixed input value for channel k, or back to the waveform.
    bool setChannelValue(int channel, double value);
    bool clearChannelValue(int channel);
    // Register by name: VALUE text by the register's type, pinned against
    // refresh; "auto" unpins it. Returns an error text, empty when done.
    QString setRegister(const QString& name, const QString& value);
    QString registerText(const QString& name, QString* error) const;
    // Steel: starts a measurement on channel k ending in status endStatus.
    QString startMeasurement(int channel, int endStatus, double seconds, double t);

private:
    void reset();
    bool hasDescriptor(int index) const;
    int channelCount() const;
    double wave(int channel, double t) const;
    void live16(const QString& name, quint16 v);
    void live32(const QString& name, quint32 v);
    void liveFloat(const QString& name, float v);
    void put16(const QString& name, quint16 v);
    void put32(const QString& name, quint32 v);
    void putFloat(const QString& name, float v);
    quint16 get16(const QString& name) const;
    quint32 get32(const QString& name) const;
    float getFloat(const QString& name) const;
    void refreshAnalogInputs(double t);
    void refreshFrequencyInputs(double t);
    void refreshOutputs();
    void refreshSteel(double t);
    void switchPersonality(int type);

    struct Measurement
    {
        bool running = false;
        double start = 0;
        double seconds = 0;
        int endStatus = 3;
    };

    int m_slot;
    int m_type;
    std::vector<quint16> m_regs;
    QSet<int> m_pinned; // first addresses of registers set by control
    double m_fixed[8];
    bool m_hasFixed[8];
    double m_calibrationEnd[4];
    Measurement m_measure[4];
    double m_bootTime = 0;
    double m_now = 0;
};
