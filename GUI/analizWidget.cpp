/*
 * Shows unit, maximum, minimum and average of four selectable channels and refreshes them every
 * second. A picker change runs selectChannel(), which stores the channel and a guard for its
 * column; update() reads them back through channel() and blanks the column when that gives null. A
 * newly picked channel therefore appears with the next tick, not at once.
 */
#include "analizWidget.h"

#include "Channels/cChannelNumbering.h"
#include "Channels/cParrentChannel.h"
#include "Core/cSystemOptions.h"
#include "ui_analizWidget.h"

#include <QPointer>

namespace {

// A computed or Modbus channel may be deleted while the page is open (the PC
// link, the settings import); the column then reads as empty.
QObject* channelObject(cParrentChannel* channel)
{
    // A cross-cast from the channel interface to the QObject part of the same object. A channel
    // class without QObject would give null here, and its column would stay empty.
    return dynamic_cast<QObject*>(channel);
}

} // namespace

analizWidget::analizWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::analizWidget)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("analizWidget"));
    unitLabels = { ui->unitChannel1, ui->unitChannel2, ui->unitChannel3, ui->unitChannel4 };
    maxLabels = { ui->maxChannel1, ui->maxChannel2, ui->maxChannel3, ui->maxChannel4 };
    minLabels = { ui->minChannel1, ui->minChannel2, ui->minChannel3, ui->minChannel4 };
    avgLabels = { ui->avgChannel1, ui->avgChannel2, ui->avgChannel3, ui->avgChannel4 };
    channelCombos = { ui->comboChannel1, ui->comboChannel2, ui->comboChannel3, ui->comboChannel4 };

    const QStringList items = cChannelNumbering::formChannelsList(systemOptions, false);
    for (QComboBox* combo : qAsConst(channelCombos)) {
        // The column gets its entries before its picker is filled, because the first item inserted
        // selects itself and runs selectChannel(); without an entry that choice would be dropped.
        channels.append(nullptr);
        m_guards.append(QPointer<QObject>());
        combo->clear();
        combo->insertItems(0, items);
        combo->setCurrentIndex(0);
    }

    updateTimer = new cClockTimer(this);
    connect(updateTimer, &cClockTimer::timeout, this, &analizWidget::update);
    updateTimer->start(1000);
    // The columns as they are now, not the form's sample units and zeros
    // for the first second.
    update();
}

analizWidget::~analizWidget()
{
    updateTimer->stop();
    updateTimer->disconnect();
    // The timer is also a child of the page; deleting it here takes it off the child list, so it
    // is not deleted twice.
    delete updateTimer;
}

void analizWidget::selectChannel(int column, int index)
{
    // The pickers are filled before every column has its entry.
    if (column >= channels.size())
        return;
    // The false must match the one given to formChannelsList() in the constructor, so that an
    // index means the same channel in both lists.
    const QPair<InputTypes, int> id
        = systemOptions.getChannelIdentifierFromChannelList(index, false);
    cParrentChannel* found = nullptr;
    switch (id.first) {
    case TypeAnalog:
    case TypeMath:
    case TypeFreq:
    case TypeModbus:
    case TypeAnalogOut:
        found = cChannelNumbering::getChannelFromChannelIndex(id.first, id.second);
        break;
    // These leave found null, which clears a channel chosen earlier in this column.
    case TypeNone:
    case TypeCounter:
        break;
    }
    channels[column] = found;
    m_guards[column] = channelObject(found);
}

cParrentChannel* analizWidget::channel(int column) const
{
    // The guard is tested first because the raw pointer keeps its old address after the channel is
    // deleted, while QPointer turns null.
    if (column < 0 || column >= channels.size() || !m_guards.at(column))
        return nullptr;
    return channels.at(column);
}

// Refills the labels; the name hides QWidget::update(), so a call on this class does not ask for a
// repaint.
void analizWidget::update()
{
    for (int i = 0; i < 4; ++i) {
        cParrentChannel* c = channel(i);
        if (c) {
            unitLabels.at(i)->setText(c->units);
            maxLabels.at(i)->setText(QString::number(c->getMaximumValue(), 'f', 2));
            minLabels.at(i)->setText(QString::number(c->getMinimumValue(), 'f', 2));
            avgLabels.at(i)->setText(QString::number(c->getAverageValue(), 'f', 2));
        } else {
            unitLabels.at(i)->setText(QString());
            maxLabels.at(i)->setText(QStringLiteral("nan"));
            minLabels.at(i)->setText(QStringLiteral("nan"));
            avgLabels.at(i)->setText(QStringLiteral("nan"));
        }
    }
}

void analizWidget::on_backButton_clicked()
{
    // No more ticks read the channels once the user has left the page.
    updateTimer->stop();
    emit back();
}

// The pickers count from 1 and the columns from 0, here and in the three slots below.
void analizWidget::on_comboChannel1_currentIndexChanged(int index)
{
    selectChannel(0, index);
}

void analizWidget::on_comboChannel2_currentIndexChanged(int index)
{
    selectChannel(1, index);
}

void analizWidget::on_comboChannel3_currentIndexChanged(int index)
{
    selectChannel(2, index);
}

void analizWidget::on_comboChannel4_currentIndexChanged(int index)
{
    selectChannel(3, index);
}
