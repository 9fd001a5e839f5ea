#include "ModbusSlaveWorker.h"

#include "Drivers/cClock.h"
#include "cDevice.h"
#include "cExpertAccess.h"
#include "registry.h"

#include <cstring>

namespace {

void putText(unsigned char* out, int size, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    memcpy(out, bytes.constData(), size_t(qMin(bytes.size(), size)));
}

void putU16(unsigned char* out, unsigned value)
{
    out[0] = uint8_t(value & 0xFF);
    out[1] = uint8_t((value >> 8) & 0xFF);
}

// "1.3" -> bytes 1, 3, 0, 0
void putVersion(unsigned char* out, const char* version)
{
    const QList<QByteArray> parts = QByteArray(version).split('.');
    for (int i = 0; i < parts.size() && i < 4; ++i)
        out[i] = uint8_t(parts.at(i).toUInt());
}

} // namespace

ModbusSlaveWorker::ModbusSlaveWorker(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<tModbusBuffer>("tModbusBuffer");
}

void ModbusSlaveWorker::slotUpdateExtIntefaceData(QStringList names, QList<int> sizes)
{
    tModbusBuffer buffer {};
    int at = 0;
    for (int i = 0; i < names.size() && i < sizes.size(); ++i) {
        const int index = cExtModbusLookup::indexOf(names.at(i));
        const int size = sizes.at(i);
        if (at + size > int(sizeof buffer.data))
            break;
        if (index >= 0 && cExtModbusLookup::table()[index].size == size)
            readItem(cExtModbusLookup::table()[index], buffer.data + at);
        at += size;
    }
    emit signalToExtModbus(names, buffer);
}

void ModbusSlaveWorker::slotFromExtModbus(QString name, tModbusBuffer data)
{
    const int index = cExtModbusLookup::indexOf(name);
    if (index >= 0)
        writeItem(cExtModbusLookup::table()[index], data.data);
}

bool ModbusSlaveWorker::readItem(const tExtLookupRegisters& entry, unsigned char* out)
{
    if (entry.area == tExtLookupRegisters::InputRegister && readIdentity(entry, out))
        return true;
    if (entry.area == tExtLookupRegisters::HoldingRegister
        && qstrcmp(entry.name, "accessPass") == 0) {
        memset(out, '*', entry.size);
        return true;
    }
    return false;
}

bool ModbusSlaveWorker::writeItem(const tExtLookupRegisters& entry, const unsigned char* in)
{
    Q_UNUSED(in)
    // The engine has checked the password and set the connection's login.
    return qstrcmp(entry.name, "accessPass") == 0;
}

bool ModbusSlaveWorker::readIdentity(const tExtLookupRegisters& entry, unsigned char* out)
{
    const QByteArray name(entry.name);
    int edition = 0;
    qint32 serial = 0;
    QDate made;
    QDateTime started;
    {
        cRankedLocker locker(&mSysOpt);
        edition = systemOptions.TypeRavelstock;
        serial = systemOptions.SN;
        made = systemOptions.manufactureDate;
        started = systemOptions.startTime;
    }
    if (name == "modbusProtocolVersion") {
        putVersion(out, "1.3");
    } else if (name == "hardwareVersion") {
        putVersion(out, "2.0");
    } else if (name == "softwareVersion") {
        putVersion(out, "1.184");
    } else if (name == "deviceType") {
        putU16(out, unsigned(edition));
    } else if (name == "deviceName") {
        putText(out, entry.size,
            edition == 1 ? QStringLiteral("Равелсток-Сталь") : QStringLiteral("Равелсток"));
    } else if (name == "manufacturer") {
        putText(out, entry.size, QStringLiteral("Варденбрук"));
    } else if (name == "serialNumber") {
        putText(out, 4, QString::number(serial).left(4));
    } else if (name == "manufactureDate") {
        if (made.isValid()) {
            putU16(out, unsigned(made.year()));
            out[2] = uint8_t(made.month());
            out[3] = uint8_t(made.day());
        }
    } else if (name == "deviceState") {
        putU16(out, 2);
    } else if (name == "workingTime") {
        const float hours = float(started.secsTo(cClock::currentDateTime()) / 3600.0);
        memcpy(out, &hours, sizeof hours);
    } else if (name == "countModules") {
        unsigned count = 0;
        cRankedLocker locker(&mListDev);
        for (const cDevice* d : qAsConst(listDevice))
            if (d && d->online.load())
                ++count;
        putU16(out, count);
    } else if (name == "motherBoardModel") {
        putText(out, entry.size, QStringLiteral("ROC-3308B-CC+"));
    } else if (name == "accessType") {
        putU16(out, expertAccess ? expertAccess->externalLogin().second : 0);
    } else {
        return false;
    }
    return true;
}
