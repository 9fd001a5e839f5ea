#pragma once

#include "Access/cExpertAccess.h"
#include "Channels/cParrentChannel.h"
#include "Core/cRankedMutex.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cExtModbus.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "ExtModbus/cSlaveItemFamily.h"
#include "ExtModbus/cSlaveObjects.h"
#include "ExtModbus/cSlaveSettingsFiles.h"
#include "ExtModbus/cSlaveWrite.h"

#include <QJsonObject>
#include <QList>

#include <memory>
#include <vector>

// The settings items of one kind of numbered input or output channel
// ("analogInChan"N..., "freqChan"N..., "analogOutChan"N...): one row per
// suffix. A getter reads an enabled channel under its list mutex; a setter
// changes it in the GUI thread through cChannelLists::modify and returns
// whether it took the write. The values ("analogInChan"N, input registers)
// are cSlaveChannelValues'.
template <typename T> class cSlaveChannelFamily : public cSlaveItemFamily
{
public:
    using Get = void (*)(T&, unsigned char*);
    using Set = bool (*)(T&, const cSlaveWrite&);
    using Row = tSlaveRow<Get, Set>;
    using Rows = std::vector<Row>;

    struct Kind
    {
        const char* prefix;
        InputTypes kind;
        QList<T*>* list;
        cRankedMutex* mutex;
        // Run on the channel after a setter took the write (GUI thread).
        void (*accepted)(T&);
        // The views follow a taken write (updateChannelVisual).
        bool showsChange;
        // The channel's settings record, and its return (also to the module).
        QJsonObject (*pack)(const T&);
        bool (*unpack)(T&, const QJsonObject&);
    };

    cSlaveChannelFamily(ModbusSlaveWorker& handler, const Kind& kind, Rows rows)
        : cSlaveItemFamily(handler)
        , m_kind(kind)
        , m_rows(std::move(rows))
    {
    }

    Claim claim(const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const override
    {
        if (!splitName(item->name, m_kind.prefix, 2, item) || isValue(entry, *item)
            || !owns(item->suffix))
            return NotMine;
        if (steel)
            return Skipped;
        return isWritable(entry) ? ReadWrite : Read;
    }

    void read(const tSlaveItem& item, unsigned char* data) override
    {
        const Row* row = find(item.item);
        cSlaveObjects::withElement(
            *m_kind.list, *m_kind.mutex, item.n - 1, enabled, [row, data](T& c) {
                if (row && row->get)
                    row->get(c, data);
            });
    }

    Written write(const tSlaveItem& item, const tModbusBuffer& data) override
    {
        const Row* row = find(item.item);
        // The writing connection's own login decides, never another's.
        const cSlaveWrite value(
            data, item.size, cExtModbus::currentLevel() == cExpertAccess::levelFactory);
        if (refuses(row, value))
            return Refused;
        const auto accepted = m_kind.accepted;
        const auto pack = m_kind.pack;
        // The settings before the write, for a file that cannot take it.
        auto before = std::make_shared<QJsonObject>();
        const bool applied = handler().objects().template applyToChannel<T>(
            m_kind.kind, item.n - 1, enabled, [row, value, accepted, pack, before](T& c) {
                if (!row || !row->set)
                    return false;
                *before = pack(c);
                if (!row->set(c, value))
                    return false;
                if (accepted)
                    accepted(c);
                return true;
            });
        if (!applied)
            return Done;
        if (!cSlaveSettingsFiles::saveChannels()) {
            // The live channel keeps agreeing with the file (and its module
            // gets the old settings back).
            const auto unpack = m_kind.unpack;
            handler().objects().template applyToChannel<T>(m_kind.kind, item.n - 1, enabled,
                [unpack, before](T& c) { return unpack(c, *before); });
            return NotSaved;
        }
        if (m_kind.showsChange)
            emit handler().updateChannelVisual();
        return Done;
    }

    // The items every kind of channel has.
    static Rows nameRows()
    {
        return {
            { "Name", [](T& c, unsigned char* d) { cSlaveItemCodec::putText(d, 16, c.name); },
                [](T& c, const cSlaveWrite& v) {
                    c.setName(v.text());
                    return true;
                } },
            { "Unit", [](T& c, unsigned char* d) { cSlaveItemCodec::putText(d, 8, c.units); },
                [](T& c, const cSlaveWrite& v) {
                    c.setUnits(v.text());
                    return true;
                } },
        };
    }
    // The measuring range and period inputs have; damping and value type
    // with the mask their reads keep.
    template <unsigned Mask> static Rows inputRows()
    {
        return {
            { "LowMeasureLim",
                [](T& c, unsigned char* d) {
                    cSlaveItemCodec::putFloat(d, float(c.lowerMeasLimit));
                },
                [](T& c, const cSlaveWrite& v) {
                    c.setLowerMeasLimit(double(v.number()));
                    return true;
                } },
            { "HighMeasureLim",
                [](T& c, unsigned char* d) {
                    cSlaveItemCodec::putFloat(d, float(c.higherMeasLimit));
                },
                [](T& c, const cSlaveWrite& v) {
                    c.setHigherMeasLimit(double(v.number()));
                    return true;
                } },
            { "Period",
                [](T& c, unsigned char* d) {
                    cSlaveItemCodec::putFloat(d, float(c.updatePeriod / 1000.0));
                },
                [](T& c, const cSlaveWrite& v) {
                    c.setUpdatePeriod(double(v.number()));
                    return true;
                } },
            { "Dempher",
                [](T& c, unsigned char* d) {
                    cSlaveItemCodec::putU16(d, unsigned(c.dempher) & Mask);
                },
                [](T& c, const cSlaveWrite& v) {
                    c.setDempher(v.word());
                    return true;
                } },
            { "TypeValue",
                [](T& c, unsigned char* d) {
                    cSlaveItemCodec::putU16(d, unsigned(c.valueType) & Mask);
                },
                [](T& c, const cSlaveWrite& v) {
                    c.setValueType(v.word());
                    return true;
                } },
        };
    }
    static Rows join(std::initializer_list<Rows> parts)
    {
        Rows all;
        for (const Rows& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }

protected:
    // False for the suffixes another family serves.
    virtual bool owns(const QString& suffix) const
    {
        Q_UNUSED(suffix)
        return true;
    }

private:
    static bool enabled(const T& c) { return c.enabled.load(); }
    // "analogInChan"N and ..."Value" input registers are values.
    static bool isValue(const tExtLookupRegisters& entry, const tSlaveItem& item)
    {
        return !isWritable(entry)
            && (item.suffix.isEmpty() || item.suffix == QLatin1String("Value"));
    }
    const Row* find(const QByteArray& item) const { return slaveRow(m_rows, item); }

    Kind m_kind;
    Rows m_rows;
};
