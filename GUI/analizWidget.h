#pragma once

#include "Drivers/cClockTimer.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class cParrentChannel;

namespace Ui {
class analizWidget;
}

// The signal analysis page of the menu: four columns, each a channel picker
// with the chosen channel's unit and the maximum, minimum and average of its
// history, refreshed once a second. It changes nothing in the system.
//
// analizWidget: four pickers over formChannelsList(false); statistics from the
// channel's raw history once a second. Each column watches its channel as a
// QObject, so a computed or Modbus channel deleted meanwhile reads as none
// ("nan").
class analizWidget : public QWidget
{
    Q_OBJECT

public:
    explicit analizWidget(QWidget* parent = nullptr);
    ~analizWidget() override;

    // The channel of a column (0 to 3); null while it has none.
    cParrentChannel* channel(int column) const;
    bool isRefreshing() const { return updateTimer->isActive(); }

signals:
    void back();

public slots:
    void update();

private slots:
    void on_backButton_clicked();
    void on_comboChannel1_currentIndexChanged(int index);
    void on_comboChannel2_currentIndexChanged(int index);
    void on_comboChannel3_currentIndexChanged(int index);
    void on_comboChannel4_currentIndexChanged(int index);

private:
    void selectChannel(int column, int index);

    std::unique_ptr<Ui::analizWidget> ui;
    QList<cParrentChannel*> channels;
    QList<QLabel*> unitLabels;
    QList<QLabel*> maxLabels;
    QList<QLabel*> minLabels;
    QList<QLabel*> avgLabels;
    QList<QComboBox*> channelCombos;
    QList<QPointer<QObject>> m_guards; // watches the channel of each column
    cClockTimer* updateTimer = nullptr;
};
