/*
 * Builds a print settings record covering the last hour and fills in the remaining defaults, which
 * can be restored later without touching the period.
 */
#include "PrintArchive/Models/settingsArchive.h"

settingsArchive* archiveSettings = nullptr;

settingsArchive::settingsArchive(QObject* parent)
    : QObject(parent)
{
    finishTime = QDateTime::currentDateTime();
    startTime = finishTime.addSecs(-3600);
    printTime = QDateTime::currentDateTime();
    // One page over the whole period, the same list that cPrintPlan::pages gives with auto scale,
    // which is on by default. Both times must be set first.
    numberOfPages = { qMakePair(
        qint32(startTime.toSecsSinceEpoch()), qint32(finishTime.toSecsSinceEpoch())) };
    defaultDataSettings();
}

void settingsArchive::defaultDataSettings()
{
    viewPrint = true;
    decodeExcel = true;
    pathViewPrint = QStringLiteral("./archive/");
    pathDecodeExcel = defaultDecodeFolder();
    autoScale = true;
    stepGridX = 1;
    rangePageX = 24;
    typeUnitsX = UnitHour;
    nameAxisX = QStringLiteral("Время измерения");
    stepGridY = 20.0;
    lowerLimitY = 0.0;
    upperLimitY = 1100.0;
    nameAxisY = QStringLiteral("гр.С");
    fixBreak = false;
    valueFixBreak = 0.0;
    nameLocation = QStringLiteral("Установка №1");
    numberLocation = QStringLiteral("000001");
    nameDevice = QStringLiteral("Равелсток");
    numberDevice = QStringLiteral("000001");
    infoDevice = true;
    arrowLegend = false;
    connectedChannels = true;
    printEnableTime = true;
    totalTime = true;
    pagination = true;
    // Matches cPrintPlan::tickCount for the defaults above, 24 / 1, so it has to follow a change
    // of either.
    tickCountPage = 24;
}
