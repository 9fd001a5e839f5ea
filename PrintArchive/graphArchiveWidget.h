#pragma once

#include "Archive/sTickCh.h"

#include <QList>
#include <QMap>
#include <QWidget>

class QCPItemLine;
class QCPItemText;
class QLabel;
struct selectedChannels;
namespace Ui {
class graphArchiveWidget;
}

// One printable archive page: the header with the installation and recorder
// data and the channel legend, the curves of up to eight channels and eight
// relays over the page's span, and the footer. Built for entry `page` of the
// record's page list; the caller sets the record lists and the selection,
// keeps them unchanged until finished(), and calls UpdateData() once.
class graphArchiveWidget : public QWidget
{
    Q_OBJECT
public:
    enum TypeDataArchive { ChannelCurve = 0, RelayCurve = 1 };

    graphArchiveWidget(QWidget* parent, int page);
    ~graphArchiveWidget() override;

    void SetTicks(QList<sTickCh>* list) { ticks = list; }
    void SetRelayTicks(QList<sTickCh>* list) { relayTicks = list; }
    void SetSelectChannels(selectedChannels* channels) { selectChannels = channels; }

    int page() const { return indexPage; }

public slots:
    void UpdateData();

signals:
    void finished();

private:
    void InitAxisX();
    void InitAxisY();
    void InitGrid();
    void UpdateLegends();
    void UpdateGraph();
    void AddArrowLegend(QMap<double, double>& curve, TypeDataArchive type, int index, int number);
    void DeleteArrowLegend();
    void placeArrowLegends();
    void fitTimeTicks();
    double CalculationYLastArrow(double value, TypeDataArchive type) const;
    int CalculationOffsetTime(double span) const;

    Ui::graphArchiveWidget* ui;
    QList<QMap<double, double>> listChannelMaps;
    QList<QMap<double, double>> listRelayMaps;
    QList<QLabel*> listLabelChannels;
    QList<QLabel*> listNameChannels;
    QList<QCPItemLine*> listArrowLines;
    QList<QCPItemText*> listArrowTexts;
    QList<int> listArrowNumbers; // the curve number of each label
    QList<int> listArrowLabels; // the label of each arrow
    static constexpr int arrowRoom = 4; // between an arrow's start and the labels
    int wantedTicks = 5; // of the time axis, as the settings ask
    int shownTicks = 5; // as many of them as fit
    int indexPage = 0;
    QList<sTickCh>* ticks = nullptr;
    QList<sTickCh>* relayTicks = nullptr;
    selectedChannels* selectChannels = nullptr;
    double minRelayAxis = -0.5;
    double maxRelayAxis = 1.5;
};
