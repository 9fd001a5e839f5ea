#pragma once

#include "Channels/cMb_channel.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class ModbusChannelsSettings;
}

// The editing page of one Modbus channel inside its settings dialog, two
// tabs: display (on/off, name, data type, byte order, unit, scale limits) and
// request (device, function, first register, count, period in seconds).
// Choosing a data type resets the byte order to "Big-endian (AB CD)" and shows
// the row only for the 32-bit types; the single-bit functions 01 and 02 set
// the data type to "Signed 16 bit".
//
// The page shows and takes the channel's settings record (the same record as
// the settings file and the PC link, cModbusChannelRecord), so a save changes
// the channel the one way records are applied. SetCurrentParameters() and
// GetCurrentParameters() work on the channel the page was given and must run
// with mListModbus held (cChannelLists); the page keeps the channel only as a
// guarded pointer and never reaches it otherwise.
//
// The limit fields take the whole single-precision range, negative limits
// included. inputError() names what the request can not carry: a register
// count outside 1 (2 for a 32-bit value) to what one reply holds for the
// function, or a lower limit above the upper one.
class ModbusChannelsSettings : public QWidget
{
    Q_OBJECT

public:
    ModbusChannelsSettings(QWidget* parent, cMb_channel* channel);
    ~ModbusChannelsSettings() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void SetLimitValue();
    void SetCurrentParameters();
    void GetCurrentParameters();
    void InitEventFilter();

    // The form from a channel record, and the record the form stands for.
    void showRecord(const QJsonObject& record);
    QJsonObject formRecord() const;
    // Why the form can not be saved; empty when it can.
    QString inputError() const;

    const cMb_channel* channel() const { return m_channel.data(); }

public slots:
    void on_comboDataType_currentIndexChanged(int index);
    void on_comboFunction_currentIndexChanged(int index);

private:
    std::unique_ptr<Ui::ModbusChannelsSettings> ui;
    QPointer<cMb_channel> m_channel;
};
