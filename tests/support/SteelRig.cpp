/*
 * Plays the module for one cSteel input, with an array of 65536 registers as its memory. tick()
 * lets the input send its requests, which are collected in a list; answer() serves them from the
 * array and passes the replies back, which can lead to new requests. Most accessors build a
 * register name from the module channel and a suffix, so the channel given to enable() decides
 * which registers they touch.
 */
#include "support/SteelRig.h"

#include "Archive/cSteelMeasureFile.h"
#include "Core/registry.h"
#include "LookupTable/cRegistersMap.h"

#include <QObject>

#include <cstring>

SteelRig::SteelRig(int technology)
    : m_regs(65536, 0)
{
    cRegistersMap::initMap();
    // The measurement files as the recorder core wires them.
    cSteel::setMeasurementStore(&cSteelMeasureFile::storeMeasurement);
    // Restores the default technologies, so changes made by an earlier test do not last. The
    // technology argument indexes this table and must lie within it.
    std::memcpy(steelTech, defTech, sizeof(steelTech));
    cSteel::countSteel = technology;
    steel.reset(new cSteel());
    steel->technology = &steelTech[technology];
    // Without a context object the lambda runs at once in the emitting thread, so what update()
    // sends is in requests when it returns.
    QObject::connect(
        steel.get(), &cSteel::sendTransToWorker, [this](Transaction& tr) { requests << tr; });
    // Starts the curves of four channels at 32767.0, the value loadSimulatorResult() also writes
    // for missing points. A float takes two registers, so point i of a block begins at a + 2 * i.
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < cSteel::curveBlocks; ++b)
            for (const char* curve : { "TEMParray", "EMFarray" }) {
                const QString name = QStringLiteral("chan%1%2%3").arg(k).arg(curve).arg(b);
                const int a = cRegistersMap::getOffsetByName(name);
                for (int i = 0; i < cSteel::pointsPerBlock; ++i) {
                    Transaction t;
                    t.setFloat(0, 32767.0f);
                    m_regs[a + 2 * i] = t.word(0);
                    m_regs[a + 2 * i + 1] = t.word(1);
                }
            }
}

SteelRig::~SteelRig()
{
    // The counter is static and would otherwise keep this rig's value for the next test.
    cSteel::countSteel = 0;
}

void SteelRig::enable(int s, int channel)
{
    slot = s;
    cRankedLocker locker(&mListSteel);
    steel->moduleSlot = s;
    steel->moduleChannel = channel;
    steel->SetEnable(true);
    // Stopped after SetEnable(), so that only tick() drives the input.
    steel->timerUpdate.stop();
}

void SteelRig::tick()
{
    steel->update();
    steel->timerUpdate.stop();
    steel->timerProgress.stop();
}

QString SteelRig::reg(const QString& suffix) const
{
    // With module channel 2, "SteelStatus" becomes "chan2SteelStatus".
    return QStringLiteral("chan") + QString::number(steel->moduleChannel) + suffix;
}

void SteelRig::setStatus(int status)
{
    setWord(QStringLiteral("SteelStatus"), quint16(status));
}

void SteelRig::setFloat(const QString& suffix, float v)
{
    Transaction t;
    t.setFloat(0, v);
    const int a = cRegistersMap::getOffsetByName(reg(suffix));
    m_regs[a] = t.word(0);
    m_regs[a + 1] = t.word(1);
}

void SteelRig::setWord(const QString& suffix, quint16 v)
{
    m_regs[cRegistersMap::getOffsetByName(reg(suffix))] = v;
}

float SteelRig::floatOf(const QString& suffix) const
{
    return readReply(suffix).floatAt(0);
}

quint16 SteelRig::wordOf(const QString& suffix) const
{
    return m_regs[cRegistersMap::getOffsetByName(reg(suffix))];
}

QByteArray SteelRig::bytesOf(const QString& suffix) const
{
    return readReply(suffix).block(0, cRegistersMap::getSizeByName(reg(suffix)));
}

void SteelRig::setBytes(const QString& suffix, const QByteArray& bytes)
{
    Transaction t;
    t.setBlock(0, bytes.constData(), bytes.size());
    const int a = cRegistersMap::getOffsetByName(reg(suffix));
    // Only whole registers are stored, so bytes should have an even length.
    for (int i = 0; i < bytes.size() / 2; ++i)
        m_regs[a + i] = t.word(i);
}

Transaction SteelRig::readReply(const QString& suffix, int count) const
{
    Transaction t(
        READ, static_cast<unsigned char>(slot), cRegistersMap::getOffsetByName(reg(suffix)));
    t.count = count;
    // Sizes are in bytes, two to a register: a count of 4 copies two registers.
    const int bytes = count > 0 ? count : cRegistersMap::getSizeByName(reg(suffix));
    for (int i = 0; i < bytes / 2; ++i)
        t.setWord(i, m_regs[t.offset + i]);
    return t;
}

void SteelRig::deliver(Transaction reply)
{
    cRankedLocker locker(&mListSteel);
    steel->parserSteel(reply);
}

int SteelRig::answer(bool reply)
{
    int n = 0;
    // The size is read again on each pass because deliver() can make the input send more. Those
    // requests are served in the same call, which returns once nothing is left to ask.
    while (served < requests.size()) {
        // A copy, since requests may grow during deliver() and a reference into the list could
        // become invalid.
        Transaction t = requests.at(served++);
        if (!reply)
            continue;
        const int bytes = t.count > 0 ? t.count : cRegistersMap::getSizeByOffset(t.offset);
        if (t.dir == WRITE) {
            for (int i = 0; i < bytes / 2; ++i)
                m_regs[t.offset + i] = t.word(i);
        } else {
            for (int i = 0; i < bytes / 2; ++i)
                t.setWord(i, m_regs[t.offset + i]);
        }
        // Counts the replies delivered, so answer(false) returns 0.
        ++n;
        deliver(t);
    }
    return n;
}

void SteelRig::loadSimulatorResult(int status)
{
    const int k = steel->moduleChannel;
    const bool probe = steel->technology->SensorActivity != 0;
    // Slot and channel shift the results so that inputs can be told apart: slot 2, channel 2 gives
    // 1580 + 20 + 10 = 1610.
    const double plateau = 1580.0 + 10.0 * slot + 5.0 * k;
    setFloat(QStringLiteral("TempSquare"), float(plateau));
    setFloat(QStringLiteral("PrimaryActivity"), probe ? float(150.0 + k) : 0.0f);
    setFloat(QStringLiteral("OxActivity"), probe ? float(25.5 + slot) : 0.0f);
    setFloat(QStringLiteral("MassAl"), 0.025f);
    if (probe) {
        setFloat(QStringLiteral("Carbon"), float(0.05 + 0.01 * k));
    } else {
        setFloat(QStringLiteral("Carbon"), 0.0f);
        // Replaces the first register of the float just written; the other way round, setFloat()
        // would overwrite it.
        setWord(QStringLiteral("Carbon"), 0x7FFF);
    }
    for (int b = 0; b < cSteel::curveBlocks; ++b) {
        const int tBase = cRegistersMap::getOffsetByName(reg(QStringLiteral("TEMParray%1").arg(b)));
        const int eBase = cRegistersMap::getOffsetByName(reg(QStringLiteral("EMFarray%1").arg(b)));
        for (int i = 0; i < cSteel::pointsPerBlock; ++i) {
            // Blocks are laid end to end, 32 points apart: entry 16 of block 2 is point 80, where
            // the ramp reaches the plateau. For a plateau of 1610, point 40 is halfway at 1405,
            // with an EMF of 75 if there is a probe.
            const int point = 32 * b + i;
            const double x = qMin(1.0, point / 80.0);
            const bool sampled = point < 140;
            Transaction t;
            t.setFloat(0, sampled ? float(1200.0 + (plateau - 1200.0) * x) : 32767.0f);
            t.setFloat(2, sampled && probe ? float(150.0 * x) : 32767.0f);
            m_regs[tBase + 2 * i] = t.word(0);
            m_regs[tBase + 2 * i + 1] = t.word(1);
            m_regs[eBase + 2 * i] = t.word(2);
            m_regs[eBase + 2 * i + 1] = t.word(3);
        }
    }
    setStatus(status);
}

QStringList SteelRig::names() const
{
    return namesSince(0);
}

// Writes are marked, so one to the status register reads "w:SteelStatus". A register outside the
// input's channel keeps its full name.
QStringList SteelRig::namesSince(int first) const
{
    QStringList out;
    const QString prefix = QStringLiteral("chan") + QString::number(steel->moduleChannel);
    for (int i = first; i < requests.size(); ++i) {
        QString name = cRegistersMap::getNameByOffset(requests.at(i).offset);
        if (name.startsWith(prefix))
            name = name.mid(prefix.size());
        out << (requests.at(i).dir == WRITE ? QStringLiteral("w:") : QString()) + name;
    }
    return out;
}

QList<Transaction> SteelRig::writesTo(const QString& suffix) const
{
    const unsigned short a = cRegistersMap::getOffsetByName(reg(suffix));
    // Matches the start offset only; a write that begins at a lower register and runs over this
    // one is not listed.
    QList<Transaction> out;
    for (const Transaction& t : requests)
        if (t.dir == WRITE && t.offset == a)
            out << t;
    return out;
}
