/*
 * Saves and restores five lists of application options as one JSON object: maths channels, Modbus
 * channels, ustavki, groups and mnemonic schemes. write() stores each as a count and, unless
 * empty, an array; read() swaps in new objects and fills them from the arrays. A fault in one
 * section only sets a shared flag, so the others are still read. Modbus channels take part only
 * while the RS-485 role is 2. Each list is handled under its own mutex, except the groups, which
 * have none.
 */
#include "Settings/cAppOptionsFile.h"

#include "Channels/Ustavka.h"
#include "Channels/cChannelLists.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Core/registry.h"
#include "Settings/cAppRecords.h"
#include "Settings/cFileManager.h"
#include "Settings/cModbusChannelRecord.h"
#include "Settings/cSettingsLoader.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QThread>

#include <type_traits>

namespace {

// Replaces a list's objects by n new ones from make(k) and applies element k
// of the array with apply(k, record), all under the list's mutex; the old
// objects are retired once it is released. A count that differs from the
// array leaves the new objects as made.
template <typename T, typename Make, typename Apply>
void replaceObjects(QList<T*>& list, cRankedMutex* mutex, int n, const QJsonArray& a, bool* fault,
    Make make, Apply apply)
{
    QList<T*> old;
    {
        // The lock spans both making and filling, so another thread that takes the mutex sees the
        // old list or the finished new one, never a half-filled one.
        cRankedLocker locker(mutex);
        old.swap(list);
        // All objects are made before any is filled, because the apply functions look their target
        // up in the list by index.
        for (int k = 0; k < n; ++k) {
            list.append(make(k));
            // if constexpr drops the call for types without this base, so the template compiles
            // for them too.
            if constexpr (std::is_base_of_v<cParrentChannel, T>)
                list.last()->setListMutex(mutex);
        }
        // A count of 0 is no fault even without an array, since write() leaves the array out then.
        // A count of 3 with two records is a fault, and all three objects stay as made.
        if (n != 0 && a.size() != n) {
            *fault = true;
        } else {
            // A bad record sets the fault but does not stop the loop, so the records after it are
            // still applied.
            for (int k = 0; k < n; ++k) {
                if (!a.at(k).isObject() || !apply(k, a.at(k).toObject()))
                    *fault = true;
            }
        }
    }
    for (T* object : old)
        cChannelLists::retire(object);
}

// The count of a section: 0 when absent; -1 (never matches) when negative or
// beyond the limit.
int countOf(const QJsonObject& o, const char* key, int limit, bool* fault)
{
    // A count outside 0 to limit sets the fault and yields 0, which leaves the section empty: with
    // a limit of 10, a stored 11 drops all its records. A missing key also reads as 0, without a
    // fault.
    const int n = o.value(QLatin1String(key)).toInt();
    if (n < 0 || n > limit) {
        *fault = true;
        return 0;
    }
    return n;
}

QJsonArray ints(const QList<int>& values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

QJsonObject packGroup(const GroupChannels& g)
{
    // The pairs are split into two parallel arrays, so entry i of both describes place i and their
    // order must not change.
    QJsonArray types;
    QJsonArray channels;
    for (const auto& place : g.channels) {
        types.append(int(place.first));
        channels.append(place.second);
    }
    return { { QStringLiteral("Enabled"), g.enabled }, { QStringLiteral("Name"), g.name },
        { QStringLiteral("Types"), types }, { QStringLiteral("Channels"), channels } };
}

bool unpackGroup(GroupChannels& g, const QJsonObject& o)
{
    if (!cFileManager::hasKeys(o, { "Enabled", "Name", "Types", "Channels" }))
        return false;
    g.enabled = o.value(QLatin1String("Enabled")).toBool();
    g.name = o.value(QLatin1String("Name")).toString();
    const QJsonArray types = o.value(QLatin1String("Types")).toArray();
    const QJsonArray channels = o.value(QLatin1String("Channels")).toArray();
    // Stops at the shortest of the three lengths: surplus entries are ignored, and places without
    // an entry keep the value they had.
    for (int i = 0; i < GroupChannels::placeCount && i < types.size() && i < channels.size(); ++i) {
        const int index = channels.at(i).toInt();
        // An index of -1 is kept with its stored type; anything lower, such as -5, turns the place
        // into an unused one.
        g.channels[i] = index < -1 ? qMakePair(TypeNone, -1)
                                   : qMakePair(InputTypes(types.at(i).toInt()), index);
    }
    return true;
}

// Each property goes into an array of its own, and entry i of the arrays in one set belongs to the
// same item. Rectangles are stored by width and height, not by right edge, as QRect puts that at
// left + width - 1: left 10 and width 50 give 59.
QJsonObject packMnemo(const Mnemoschema& m)
{
    QJsonArray x;
    QJsonArray y;
    for (const QPoint& p : m.ustavkiPos) {
        x.append(p.x());
        y.append(p.y());
    }
    QJsonArray types;
    for (InputTypes t : m.types)
        types.append(int(t));
    QJsonArray widgets;
    for (WidgetTypes w : m.widgetTypes)
        widgets.append(int(w));
    QJsonArray left, top, width, height;
    for (const QRect& r : m.channelsRect) {
        left.append(r.left());
        top.append(r.top());
        width.append(r.width());
        height.append(r.height());
    }
    return { { QStringLiteral("Name"), m.name }, { QStringLiteral("FileName"), m.fileName },
        { QStringLiteral("Ustavki"), ints(m.ustavki) },
        { QStringLiteral("PossitionUst"),
            QJsonObject {
                { QStringLiteral("UstCoordsX"), x }, { QStringLiteral("UstCoordsY"), y } } },
        { QStringLiteral("Channels"), ints(m.channels) }, { QStringLiteral("Types"), types },
        { QStringLiteral("WidgetTypes"), widgets },
        { QStringLiteral("ChannelsRect"),
            QJsonObject { { QStringLiteral("PosX"), left }, { QStringLiteral("PosY"), top },
                { QStringLiteral("Width"), width }, { QStringLiteral("Height"), height } } } };
}

bool unpackMnemo(Mnemoschema& m, const QJsonObject& o)
{
    if (!cFileManager::hasKeys(o,
            { "Name", "FileName", "PossitionUst", "Ustavki", "Channels", "Types", "WidgetTypes",
                "ChannelsRect" }))
        return false;
    m.name = o.value(QLatin1String("Name")).toString();
    m.fileName = o.value(QLatin1String("FileName")).toString();
    const QJsonObject pos = o.value(QLatin1String("PossitionUst")).toObject();
    const QJsonObject rect = o.value(QLatin1String("ChannelsRect")).toObject();
    auto arr = [](const QJsonObject& from, const char* key) {
        return from.value(QLatin1String(key)).toArray();
    };
    const QJsonArray ust = arr(o, "Ustavki"), x = arr(pos, "UstCoordsX"),
                     y = arr(pos, "UstCoordsY");
    const QJsonArray ch = arr(o, "Channels"), ty = arr(o, "Types"), wt = arr(o, "WidgetTypes");
    const QJsonArray px = arr(rect, "PosX"), py = arr(rect, "PosY"), w = arr(rect, "Width"),
                     h = arr(rect, "Height");
    // Cleared before the sizes are compared, so a scheme with mismatched arrays keeps its name and
    // file name but shows no items.
    m.channels.clear();
    m.types.clear();
    m.channelsRect.clear();
    m.widgetTypes.clear();
    m.ustavki.clear();
    m.ustavkiPos.clear();
    if (x.size() != ust.size() || y.size() != ust.size())
        return false;
    const int n = ch.size();
    // All lengths must agree before anything is appended, because the loops below index every
    // array without a check. Three channels with two types are refused here.
    for (const QJsonArray* a : { &ty, &wt, &px, &py, &w, &h }) {
        if (a->size() != n)
            return false;
    }
    for (int i = 0; i < ust.size(); ++i) {
        m.ustavki.append(ust.at(i).toInt());
        m.ustavkiPos.append(QPoint(x.at(i).toInt(), y.at(i).toInt()));
    }
    for (int i = 0; i < n; ++i) {
        m.widgetTypes.append(WidgetTypes(wt.at(i).toInt()));
        m.channels.append(ch.at(i).toInt());
        m.types.append(InputTypes(ty.at(i).toInt()));
        m.channelsRect.append(
            QRect(px.at(i).toInt(), py.at(i).toInt(), w.at(i).toInt(), h.at(i).toInt()));
    }
    return true;
}

// A count and, when not 0, the array of records, packed under the list's
// mutex (none for nullptr).
template <typename T, typename Pack>
void packSection(QJsonObject* o, const char* countKey, const char* arrayKey, const QList<T*>& list,
    cRankedMutex* mutex, Pack pack)
{
    cRankedLocker locker(mutex);
    QJsonArray a;
    for (const T* object : list)
        a.append(pack(*object));
    // The count is written even when it is 0, the array only when it has records; replaceObjects()
    // relies on this pairing.
    o->insert(QLatin1String(countKey), a.size());
    if (!a.isEmpty())
        o->insert(QLatin1String(arrayKey), a);
}

int rs485Role()
{
    // The role is copied out and the mutex released on return, so callers here never hold it
    // together with a list's mutex.
    cRankedLocker locker(&mSysOpt);
    return systemOptions.TypeModbusRTU;
}

} // namespace

int cAppOptionsFile::write(const QString& path)
{
    QJsonObject o;
    packSection(&o, "countMath", "mathChannels", listMath, &mListMath,
        [](const cMathChannel& c) { return cAppRecords::packMathChannel(c); });
    // In any other role neither Modbus key is written, so a file saved then holds no Modbus
    // channels.
    if (rs485Role() == 2)
        packSection(&o, "CountModbus", "ModbusChannels", listMbChannels, &mListModbus,
            [](const cMb_channel& c) { return cModbusChannelRecord::pack(c); });
    packSection(&o, "countUst", "ustavki", listUstavok, &mListUstvok,
        [](const Ustavka& u) { return cAppRecords::packUstavka(u); });
    // The group list has no mutex of its own.
    packSection(&o, "countGrp", "groups", listGroup, nullptr, packGroup);
    packSection(&o, "countMnemoSchem", "mnemoSchem", listMnemoChemas, &mListMnemoChemas, packMnemo);
    // The sections were locked one after another, so the file is not a snapshot of all lists at
    // one moment. No lock is held while it is written.
    return cFileManager::writeFile(o, path);
}

int cAppOptionsFile::read(const QString& path)
{
    QJsonDocument doc;
    const int result = cFileManager::readFile(&doc, path);
    // Returns before any list is touched, so an unreadable file leaves the current options in
    // place.
    if (result != cFileManager::ReadOk)
        return result;
    const QJsonObject o = doc.object();
    bool fault = false;
    auto array = [&o](const char* key) { return o.value(QLatin1String(key)).toArray(); };
    auto record = [](const QJsonArray& a, int k) { return a.at(k).toObject(); };

    replaceObjects(
        listMath, &mListMath, countOf(o, "countMath", maxMath, &fault), array("mathChannels"),
        &fault,
        [](int k) {
            auto* c = new cMathChannel();
            // Numbers shown to the user start at 1: index 0 becomes number 1, "Math 1". These
            // defaults remain visible when the count does not match the array.
            c->setNumber(k + 1);
            c->setName(QStringLiteral("Math ") + QString::number(k + 1));
            return c;
        },
        [](int k, const QJsonObject& r) {
            // Runs with the list's mutex held by replaceObjects(). The channel is enabled only
            // after its record has been unpacked.
            if (!cAppRecords::unpackMathChannel(k, r))
                return false;
            listMath.at(k)->setEnable(true);
            return true;
        });
    // Emptied in every role; filled only while the RS-485 line is the master.
    // The record switches each channel on or off itself.
    replaceObjects(
        listMbChannels, &mListModbus,
        rs485Role() == 2 ? countOf(o, "CountModbus", maxModbus, &fault) : 0,
        array("ModbusChannels"), &fault,
        [](int k) {
            // Reached only in role 2. Otherwise the count passed is 0 and CountModbus is not even
            // looked at, so it can cause no fault.
            auto* c = new cMb_channel();
            c->setNumber(k + 1);
            c->setName(QStringLiteral("Modbus ") + QString::number(k + 1));
            return c;
        },
        [](int k, const QJsonObject& r) { return cModbusChannelRecord::unpack(k, r); });
    replaceObjects(
        listUstavok, &mListUstvok, countOf(o, "countUst", maxUstavki, &fault), array("ustavki"),
        &fault, [](int) { return new Ustavka(); },
        [](int k, const QJsonObject& r) {
            if (!cAppRecords::unpackUstavka(k, r))
                return false;
            listUstavok.at(k)->setEnable(true);
            return true;
        });
    {
        // The same steps as replaceObjects(), but without a lock, and unpackGroup() fills the
        // object it is given. The old groups are retired only once the new list stands.
        const int n = countOf(o, "countGrp", maxGroups, &fault);
        const QJsonArray a = array("groups");
        QList<GroupChannels*> old;
        old.swap(listGroup);
        for (int k = 0; k < n; ++k)
            listGroup.append(new GroupChannels());
        if (n != 0 && a.size() != n)
            fault = true;
        else
            for (int k = 0; k < n; ++k) {
                if (!a.at(k).isObject() || !unpackGroup(*listGroup.at(k), record(a, k)))
                    fault = true;
            }
        cChannelLists::retireRecords(old);
    }
    {
        const int n = countOf(o, "countMnemoSchem", maxMnemo, &fault);
        const QJsonArray a = array("mnemoSchem");
        QList<Mnemoschema*> old;
        {
            // The inner scope releases the mutex before the old schemes are retired below.
            cRankedLocker locker(&mListMnemoChemas);
            old.swap(listMnemoChemas);
            for (int k = 0; k < n; ++k)
                listMnemoChemas.append(new Mnemoschema());
            if (n != 0 && a.size() != n)
                fault = true;
            else
                for (int k = 0; k < n; ++k) {
                    if (!a.at(k).isObject() || !unpackMnemo(*listMnemoChemas.at(k), record(a, k)))
                        fault = true;
                }
        }
        cChannelLists::retireRecords(old);
    }
    // KeyMissing here does not mean that nothing changed: the lists have been replaced, and
    // sections without a fault are fully loaded.
    return fault ? cFileManager::KeyMissing : cFileManager::ReadOk;
}

// Describes this file to the loader: its path, the texts for messages and the functions that read
// and write it. Nothing is read or written by this call itself.
cSettingsLoader::Source cSettingsLoader::appOptions()
{
    return { cAppOptionsFile::path(), QString(), QStringLiteral("настроек приложения"),
        QStringLiteral("Ошибка записи в файл настроек приложения"), &cAppOptionsFile::read,
        [](const QString& path) { return cAppOptionsFile::write(path); } };
}
