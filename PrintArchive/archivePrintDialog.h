#pragma once

#include "Core/selectedChannels.h"
#include "Drivers/cClockTimer.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QMovie;
class QPrinter;
class QThread;
class cArchWorker;
class cLogger;
class cRecorderCore;
class graphArchiveWidget;
namespace Ui {
class archivePrintDialog;
}

// 0 on the recorder, with its live settings and archive; 1 as a desktop
// program that first asks for a folder of a recorder's settings files.
enum ModeDesktopProg : int {
    ModeRecorder = 0,
    ModeDesktop = 1,
};

// The screen of the archive printout. It owns the print settings record
// (archiveSettings), runs the settings dialog, cuts the period into pages,
// loads each page's span with one archive reader in a thread of its own and
// draws the page in the GUI thread before the next span is read, shows the
// pages one at a time, prints them through a print preview and decodes the
// period's hour files to CSV. Closing it while a reader runs waits for that
// reader and starts nothing after it.
class archivePrintDialog : public QDialog
{
    Q_OBJECT
public:
    archivePrintDialog(QWidget* parent, ModeDesktopProg mode);
    ~archivePrintDialog() override;

    int pageCount() const { return listPages.size(); }
    int shownPage() const { return indexLoad; }
    bool isBusy() const;
    selectedChannels& selection() { return selectChannels; }
    graphArchiveWidget* pageAt(int index) const { return listPages.value(index); }

    void outputPeriodArchvie();
    void readSettingsArchive();
    void writeSettingsArchive();
    void readFactoryParams(const QString& folder);
    void readSystemOptions(const QString& folder);
    void readAppOptions(const QString& folder);
    void readChannelsSettings(const QString& folder);
    void DisableItems();

signals:
    void enableItems();
    // Every page of a loading run is drawn (and the decode pass, when asked, is over).
    void loadFinished();

public slots:
    void OutputMessage(const QString& message);
    void DateUpdate();
    void InitLoadArchive();
    void EnableItems();
    void on_bSettingsArchive_clicked();
    void on_bLegend_clicked();
    void on_nextButton_clicked();
    void on_prevButton_clicked();
    void copyArchiveFiles();
    void endCopy();
    void updateData();
    void on_bPrint_clicked();
    void printArch(QPrinter* printer);
    void on_bExitArchive_clicked();
    void StartLoad();
    void EndLoad();
    // Settings confirmed: what "НАСТРОЙКА" does after a confirmed dialog.
    void applySettings();
    // Empty pages made anew for the record's page list, the first one shown.
    void rebuildPages();

private:
    void updateLegend();
    void addPage(int index);
    void fitPanel();
    void showPage(int index);
    // Reads a recorder's settings files from folder (a prefix ending in "/")
    // and builds its channels, connected to no bus.
    void initDesktop(const QString& folder);
    // True when the channels exist already (the printout runs inside the recorder).
    static bool registryFilled();

    Ui::archivePrintDialog* ui;
    cClockTimer timerClock;
    selectedChannels selectChannels;
    QList<QLabel*> listLegendChannels;
    QList<QLabel*> listLegendRelays;
    QMovie* movieLoading = nullptr;
    cArchWorker* workerLoad = nullptr;
    QThread* threadLoad = nullptr;
    cArchWorker* workerDecode = nullptr;
    QThread* threadDecode = nullptr;
    QList<graphArchiveWidget*> listPages;
    ModeDesktopProg modeProg;
    int indexLoad = 0;
    int countPages = 1;
    bool loading = false;
    bool closing = false;
    QString settingsFolder;
    cRecorderCore* desktopCore = nullptr;
    // The event log made here when no main window made one.
    QPointer<cLogger> ownLogger;
};
