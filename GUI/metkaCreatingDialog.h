#pragma once

#include "Drivers/cClockTimer.h"

#include <QDateTime>
#include <QDialog>
#include <QModelIndex>

#include <memory>

namespace Ui {
class metkaCreatingDialog;
}
class wButtonStyled;

// The marker archive screen "АРХИВ МЕТОК": every marker of
// "./metkaarchive.txt" in a list, the current one in a detail view, up and
// down wrapping within the shown rows, a period filter (both bounds shown),
// and, for a user holding the six right bits 1 to 32, add, change and delete
// through the marker entry dialog (addMetkaDialog), or erasing the whole
// archive in whole-list mode after a confirmation. The enabling rules and
// the next marker's number come from cMarkerRules. The list is loaded 100 ms
// after opening; until then the rules of an empty list hold, and "ДОБАВИТЬ"
// loads it first, so a new marker follows the archive's last. Each edit is a fresh
// metkaData request naming the marker by its ID; every reload sends
// "MetkaArchiveRequestServer" to a connected PC.
//
// The menu fills listUserField with the four fields before it runs the
// screen; "ВЫХОД" deletes them, empties the list and ends with 1. The access
// button logs a user in at the panel; a wrong password logs out to the
// ordinary user and locks editing again. GUI thread only.
class metkaCreatingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit metkaCreatingDialog(QWidget* parent = nullptr);
    ~metkaCreatingDialog() override;

    static constexpr int firstLoadDelayMs = 100;

    int currentRow() const { return currentLine; }
    bool isExpertMode() const { return expertMode; }
    bool isWholeListMode() const { return wholeListMode; }
    QDateTime shownPeriodStart() const { return periodStart; }
    QDateTime shownPeriodFinish() const { return periodFinish; }

public slots:
    void changeListMetka();
    void dateUpdate();
    void jumpToNewLine(int row);
    void setEnableButton();
    void buttonEnable(wButtonStyled* button, bool on);
    void clearTableCurrentMetka();
    void clearListMetka();

protected:
    // The modal steps, replaceable in tests.
    virtual int runEntryDialog();
    virtual bool pickPeriod(QDateTime* start, QDateTime* finish);
    virtual QString askPassword();
    virtual bool askQuestion(const QString& title, const QString& text);
    virtual void showInformation(const QString& title, const QString& text);
    virtual void sendToPc(const QByteArray& message);

private slots:
    void on_twListMetka_clicked(const QModelIndex& index);
    void on_bUpMetka_clicked();
    void on_bDownMetka_clicked();
    void on_selectListMetka_clicked(bool checked);
    void on_bAddMetka_clicked();
    void on_bChangeMetka_clicked();
    void on_bDeleteMetka_clicked();
    void on_bPeriodMetka_clicked();
    void on_bExpert_clicked();
    void on_bExitMetkaCreat_clicked();

private:
    void newRequest();
    void releaseRequest();
    void writeRequest();
    void eraseArchive(bool confirmed);
    void paintRow(int row, bool highlight);
    void moveTo(int row);
    void showPeriod();
    void showWholeRange();
    QDateTime stampOfRow(int row) const;
    QString cellText(int row, int column) const;
    QString detailText(int row) const;
    void updateAccess();

    std::unique_ptr<Ui::metkaCreatingDialog> ui;
    int lineAfterReload = 0;
    int currentLine = 0;
    QDateTime periodStart;
    QDateTime periodFinish;
    int firstLine = 0;
    int lastLine = 0;
    bool expertMode = false;
    cClockTimer clockTimer;
    bool wholeListMode = false;
    bool loaded = false; // the first load has read the archive
};
