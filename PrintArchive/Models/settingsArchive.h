#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// Unit of the time-axis grid step and page span; also the item index of the
// unit selector and the value stored under "TypeUnitsX".
enum UnitsTime : int {
    UnitSecond = 0,
    UnitMinute = 1,
    UnitHour = 2,
    UnitDay = 3,
};

// The parameters of the archive printout: the period, the working folders,
// the axes, the page header and the pages the period is cut into (pairs of
// seconds since the epoch). One record per print dialog, which owns it and
// publishes it through archiveSettings; GUI thread only. Setters store
// without checks: the settings dialog validates.
class settingsArchive : public QObject
{
public:
    explicit settingsArchive(QObject* parent = nullptr);

    // Every field to its default except the period, the page list and the
    // print time.
    void defaultDataSettings();

    QDateTime getStartTime() const { return startTime; }
    void setStartTime(QDateTime value) { startTime = value; }
    QDateTime getFinishTime() const { return finishTime; }
    void setFinishTime(QDateTime value) { finishTime = value; }
    bool getViewPrint() const { return viewPrint; }
    void setViewPrint(bool value) { viewPrint = value; }
    bool getDecodeExcel() const { return decodeExcel; }
    void setDecodeExcel(bool value) { decodeExcel = value; }
    QString getPathViewPrint() const { return pathViewPrint; }
    void setPathViewPrint(const QString& value) { pathViewPrint = value; }
    // The decode folder of fresh settings, below the working directory.
    static QString defaultDecodeFolder() { return QStringLiteral("./archive/decode/"); }
    QString getPathDecodeExcel() const { return pathDecodeExcel; }
    void setPathDecodeExcel(const QString& value) { pathDecodeExcel = value; }
    bool getAutoScale() const { return autoScale; }
    void setAutoScale(bool value) { autoScale = value; }
    qint32 getStepGridX() const { return stepGridX; }
    void setStepGridX(qint32 value) { stepGridX = value; }
    qint32 getRangePageX() const { return rangePageX; }
    void setRangePageX(qint32 value) { rangePageX = value; }
    UnitsTime getTypeUnitsX() const { return typeUnitsX; }
    void setTypeUnitsX(UnitsTime value) { typeUnitsX = value; }
    QString getNameAxisX() const { return nameAxisX; }
    void setNameAxisX(const QString& value) { nameAxisX = value; }
    double getStepGridY() const { return stepGridY; }
    void setStepGridY(double value) { stepGridY = value; }
    double getLowerLimitY() const { return lowerLimitY; }
    void setLowerLimitY(double value) { lowerLimitY = value; }
    double getUpperLimitY() const { return upperLimitY; }
    void setUpperLimitY(double value) { upperLimitY = value; }
    QString getNameAxisY() const { return nameAxisY; }
    void setNameAxisY(const QString& value) { nameAxisY = value; }
    bool getFixBreak() const { return fixBreak; }
    void setFixBreak(bool value) { fixBreak = value; }
    double getValueFixBreak() const { return valueFixBreak; }
    void setValueFixBreak(double value) { valueFixBreak = value; }
    QString getNameLocation() const { return nameLocation; }
    void setNameLocation(const QString& value) { nameLocation = value; }
    QString getNumberLocation() const { return numberLocation; }
    void setNumberLocation(const QString& value) { numberLocation = value; }
    QString getNameDevice() const { return nameDevice; }
    void setNameDevice(const QString& value) { nameDevice = value; }
    QString getNumberDevice() const { return numberDevice; }
    void setNumberDevice(const QString& value) { numberDevice = value; }
    bool getInfoDevice() const { return infoDevice; }
    void setInfoDevice(bool value) { infoDevice = value; }
    bool getArrowLegend() const { return arrowLegend; }
    void setArrowLegend(bool value) { arrowLegend = value; }
    bool getConnectedChannels() const { return connectedChannels; }
    void setConnectedChannels(bool value) { connectedChannels = value; }
    bool getPrintEnableTime() const { return printEnableTime; }
    void setPrintEnableTime(bool value) { printEnableTime = value; }
    bool getTotalTime() const { return totalTime; }
    void setTotalTime(bool value) { totalTime = value; }
    bool getPagination() const { return pagination; }
    void setPagination(bool value) { pagination = value; }
    QList<QPair<qint32, qint32>> getNumberOfPages() const { return numberOfPages; }
    void setNumberOfPages(QList<QPair<qint32, qint32>> value) { numberOfPages = value; }
    qint32 getTickCountPage() const { return tickCountPage; }
    void setTickCountPage(qint32 value) { tickCountPage = value; }
    QDateTime getPrintTime() const { return printTime; }
    void setPrintTime(QDateTime value) { printTime = value; }

private:
    QDateTime startTime;
    QDateTime finishTime;
    bool viewPrint = true;
    bool decodeExcel = true;
    QString pathViewPrint;
    QString pathDecodeExcel;
    bool autoScale = true;
    qint32 stepGridX = 1;
    qint32 rangePageX = 24;
    UnitsTime typeUnitsX = UnitHour;
    QString nameAxisX;
    double stepGridY = 20.0;
    double lowerLimitY = 0.0;
    double upperLimitY = 1100.0;
    QString nameAxisY;
    bool fixBreak = false;
    double valueFixBreak = 0.0;
    QString nameLocation;
    QString numberLocation;
    QString nameDevice;
    QString numberDevice;
    bool infoDevice = true;
    bool arrowLegend = false;
    bool connectedChannels = true;
    bool printEnableTime = true;
    bool totalTime = true;
    bool pagination = true;
    QList<QPair<qint32, qint32>> numberOfPages;
    qint32 tickCountPage = 24;
    QDateTime printTime;
};

// The record of the open print dialog, or null.
extern settingsArchive* archiveSettings;
