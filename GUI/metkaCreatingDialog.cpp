/*
 * Shows the archive of markers as a table with the current marker repeated in a detail view, and
 * lets an expert add, change, delete or erase markers. The archive file is the source of truth: an
 * edit fills a request in metkaData, and changeListMetka then rereads the whole file instead of
 * patching the table. lineAfterReload carries the row to select across that reload and has to be
 * set before it. currentLine, wholeListMode and expertMode decide the highlighting and, through
 * setEnableButton, which buttons work. A period only hides rows, so row numbers stay the same
 * while it is applied.
 */
#include "GUI/metkaCreatingDialog.h"

#include "Access/cExpertAccess.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/Edition.h"
#include "Core/Metka.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Core/tChangeParameterMetka.h"
#include "Drivers/cClock.h"
#include "GUI/addMetkaDialog.h"
#include "GUI/cCustomPeriod.h"
#include "GUI/keyboard.h"
#include "Grafika/Models/cMarkerRules.h"
#include "Grafika/guiFunctions.h"
#include "Grafika/wButtonStyled.h"
#include "Settings/cMetkaArchiveFile.h"
#include "ui_metkaCreatingDialog.h"

#include "Grafika/cMessageBox.h"
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QTableWidgetItem>

namespace {

const QColor highlight(14, 210, 226);
const QColor plain(255, 255, 255);
const QString attention = QStringLiteral("Внимание!");
// In column order; the detail view shows the same seven values as rows 0 to 6. There must be
// columnCount entries, since the load loop indexes keys by column.
const char* const keys[] = { "ID", "T", "D", "F1", "F2", "F3", "F4" };
constexpr int columnCount = 7;
const int columnWidths[columnCount] = { 31, 50, 61, 160, 160, 160, 160 };

} // namespace

metkaCreatingDialog::metkaCreatingDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::metkaCreatingDialog)
{
    ui->setupUi(this);
    bool steel;
    {
        // The lock covers just the read of the option; the label is set after its release.
        cRankedLocker lock(&mSysOpt);
        steel = editions::isSteel(systemOptions.TypeRavelstock);
    }
    ui->nameRavelstock->setText(steel ? QStringLiteral("РАВЕЛСТОК-\nСТАЛЬ\nVer. 1.184S")
                                      : QStringLiteral("РАВЕЛСТОК\nVer. 1.184"));

    updateAccess();
    ui->bExitMetkaCreat->setColorText(highlight);
    ui->bExitMetkaCreat->setColorBg(plain);

    QTableWidget* detail = ui->twCurrentMetka;
    detail->verticalHeader()->setFont(QFont(QStringLiteral("Open Sans"), 14));
    detail->horizontalHeader()->hide();
    detail->setShowGrid(true);
    detail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    detail->setSelectionMode(QAbstractItemView::NoSelection);
    // The detail view needs its items from the start: clearTableCurrentMetka and jumpToNewLine
    // fill existing items and skip missing ones.
    for (int r = 0; r < detail->rowCount(); ++r)
        detail->setItem(r, 0, new QTableWidgetItem);
    clearTableCurrentMetka();

    QTableWidget* list = ui->twListMetka;
    const QFont small(QStringLiteral("Open Sans"), 7);
    list->horizontalHeader()->setFont(small);
    list->verticalHeader()->hide();
    setTouchScrollBar(list->verticalScrollBar());
    for (int c = 0; c < columnCount; ++c) {
        list->setColumnWidth(c, columnWidths[c]);
        // The item's own font: under a style sheet the header draws its
        // sections in the item's font, not the header's.
        if (QTableWidgetItem* head = list->horizontalHeaderItem(c))
            head->setFont(small);
    }
    list->setShowGrid(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::NoSelection);

    for (const Metka* field : qAsConst(listUserField)) {
        if (field->number < 1 || field->number > 4)
            continue;
        // User fields 1 to 4 belong to columns 3 to 6, after ID, time and date: number 1 gives 3,
        // the column of "F1". The detail view uses the same number as its row. Other field numbers
        // have no column and are skipped above.
        const int at = field->number + 2;
        if (QTableWidgetItem* head = list->horizontalHeaderItem(at)) {
            head->setText(field->name);
            head->setFont(small);
        }
        if (QTableWidgetItem* head = detail->verticalHeaderItem(at))
            head->setText(field->name);
    }

    // Drops a request left from earlier, so the dialog starts with metkaData null.
    releaseRequest();
    wholeListMode = false;
    lineAfterReload = currentLine = firstLine = lastLine = 0;

    // The period is known only once the first load has read the archive; until
    // then no date at all rather than the form's sample one.
    for (QLabel* label : { ui->startDate, ui->startTime, ui->finishDate, ui->finishTime })
        label->clear();

    // Until the first load the list is empty: its rules hold (no marker to
    // change, editing for the unlocked screen only).
    setEnableButton();

    connect(&clockTimer, &cClockTimer::timeout, this, &metkaCreatingDialog::dateUpdate);
    clockTimer.start(1000);
    dateUpdate();
    // The load is put off so that it does not hold up the constructor. The test of loaded prevents
    // a second load when "add" was pressed first and has already read the archive.
    cClockTimer::singleShot(firstLoadDelayMs, this, [this] {
        if (!loaded)
            changeListMetka();
    });
}

metkaCreatingDialog::~metkaCreatingDialog()
{
    clockTimer.stop();
    releaseRequest();
}

void metkaCreatingDialog::dateUpdate()
{
    ui->currentTimeData->setText(clockText(cClock::currentDateTime()));
}

// A missing item reads as an empty text, so callers need not test for null.
QString metkaCreatingDialog::cellText(int row, int column) const
{
    const QTableWidgetItem* item = ui->twListMetka->item(row, column);
    return item ? item->text() : QString();
}

QString metkaCreatingDialog::detailText(int row) const
{
    const QTableWidgetItem* item = ui->twCurrentMetka->item(row, 0);
    return item ? item->text() : QString();
}

// Column 1 is the time and column 2 the date, in the order stampOf is given them.
QDateTime metkaCreatingDialog::stampOfRow(int row) const
{
    return cMarkerRules::stampOf(cellText(row, 1), cellText(row, 2));
}

void metkaCreatingDialog::clearTableCurrentMetka()
{
    for (int r = 0; r < ui->twCurrentMetka->rowCount(); ++r) {
        if (QTableWidgetItem* item = ui->twCurrentMetka->item(r, 0))
            item->setText(QString());
    }
}

void metkaCreatingDialog::clearListMetka()
{
    ui->twListMetka->setRowCount(0);
}

// Rebuilds the table from the file and restores a selection. It ends every successful edit and is
// also the first load. It releases the pending request and sends a message to the PC each time, so
// a new request must be made after this call, not before it.
void metkaCreatingDialog::changeListMetka()
{
    loaded = true;
    clearListMetka();
    QTableWidget* list = ui->twListMetka;
    const QJsonArray markers = cMetkaArchiveFile::read(cMetkaArchiveFile::path());
    for (const QJsonValue& v : markers) {
        if (!v.isObject())
            continue;
        const QJsonObject m = v.toObject();
        const int row = list->rowCount();
        list->insertRow(row);
        for (int c = 0; c < columnCount; ++c) {
            // A key that is missing or whose value is not a string gives an empty cell.
            auto* item = new QTableWidgetItem(m.value(QLatin1String(keys[c])).toString());
            item->setBackground(plain);
            list->setItem(row, c, item);
        }
    }
    const int rows = list->rowCount();
    if (rows > 0) {
        // A file replaced from outside may hold fewer lines than expected.
        currentLine = qBound(0, currentLine, rows - 1);
        // currentLine is brought into range first because the jump repaints that old row before
        // marking the new one. With 4 rows left, a lineAfterReload of 5 selects row 3.
        jumpToNewLine(qBound(0, lineAfterReload, rows - 1));
        // A period chosen before the reload is dropped here and the full range shown.
        showWholeRange();
    } else {
        currentLine = firstLine = lastLine = 0;
        // With no markers both ends of the period are the present moment, as there is no row to
        // take a stamp from.
        periodStart = periodFinish = cClock::currentDateTime();
        clearTableCurrentMetka();
    }
    setEnableButton();
    showPeriod();
    releaseRequest();
    sendToPc(cMenuMessages::metkaArchiveRequestServer());
}

// Needs at least one row; both callers test for it. The period comes from the first and the last
// row in archive order, not from a search for the earliest and latest stamp.
void metkaCreatingDialog::showWholeRange()
{
    const int rows = ui->twListMetka->rowCount();
    for (int r = 0; r < rows; ++r)
        ui->twListMetka->setRowHidden(r, false);
    periodStart = stampOfRow(0);
    periodFinish = stampOfRow(rows - 1);
    firstLine = 0;
    lastLine = rows - 1;
}

void metkaCreatingDialog::showPeriod()
{
    ui->startDate->setText(periodStart.toString(QStringLiteral("dd.MM.yyyy")));
    ui->startTime->setText(periodStart.toString(QStringLiteral("hh:mm:ss")));
    ui->finishDate->setText(periodFinish.toString(QStringLiteral("dd.MM.yyyy")));
    ui->finishTime->setText(periodFinish.toString(QStringLiteral("hh:mm:ss")));
}

void metkaCreatingDialog::paintRow(int row, bool on)
{
    for (int c = 0; c < columnCount; ++c) {
        if (QTableWidgetItem* item = ui->twListMetka->item(row, c))
            item->setBackground(on ? highlight : plain);
    }
}

// Makes a row the current one, marks it and copies its cells to the detail view. A row out of
// range is ignored and the old selection stays.
void metkaCreatingDialog::jumpToNewLine(int row)
{
    QTableWidget* list = ui->twListMetka;
    if (row < 0 || row >= list->rowCount())
        return;
    list->setCurrentCell(row, 0);
    // The old row keeps its highlight while the whole list is marked. This has to come before the
    // new row is painted: when both are the same row, the reverse order would leave it plain.
    paintRow(currentLine, wholeListMode);
    for (int c = 0; c < columnCount; ++c) {
        if (QTableWidgetItem* item = ui->twCurrentMetka->item(c, 0))
            item->setText(cellText(row, c));
    }
    paintRow(row, true);
    currentLine = row;
}

void metkaCreatingDialog::buttonEnable(wButtonStyled* button, bool on)
{
    button->setEnabled(on);
    button->setColorText(on ? QColor(255, 255, 255) : QColor(128, 128, 128));
}

void metkaCreatingDialog::setEnableButton()
{
    const int rows = ui->twListMetka->rowCount();
    // setChecked emits no clicked signal, so the slot is called by hand. It clears wholeListMode,
    // repaints the rows and calls this method again; the condition is then false, so the nesting
    // ends after one level.
    if (rows > 0 && !expertMode && wholeListMode) {
        // The user lost the rights while the whole list was marked.
        ui->selectListMetka->setChecked(false);
        on_selectListMetka_clicked(false);
        return;
    }
    const cMarkerRules::Enabling e = cMarkerRules::enabling(rows, expertMode, wholeListMode);
    buttonEnable(ui->bAddMetka, e.add);
    buttonEnable(ui->bChangeMetka, e.change);
    buttonEnable(ui->bDeleteMetka, e.remove);
    ui->selectListMetka->setEnabled(e.wholeList);
    buttonEnable(ui->bUpMetka, e.navigate);
    buttonEnable(ui->bDownMetka, e.navigate);
    buttonEnable(ui->bPeriodMetka, e.navigate);
}

void metkaCreatingDialog::moveTo(int row)
{
    jumpToNewLine(row);
    // Uses currentLine rather than row, since a row out of range leaves the selection where it
    // was.
    if (QTableWidgetItem* item = ui->twListMetka->item(currentLine, 0))
        ui->twListMetka->scrollToItem(item);
}

void metkaCreatingDialog::on_twListMetka_clicked(const QModelIndex& index)
{
    // While the whole list is marked, a click on a single row must not move the selection.
    if (wholeListMode || !index.isValid())
        return;
    moveTo(index.row());
}

void metkaCreatingDialog::on_bUpMetka_clicked()
{
    // Tells step which rows the chosen period has left visible, counted from the table as it is
    // now.
    QVector<bool> shown;
    for (int r = 0; r < ui->twListMetka->rowCount(); ++r)
        shown << !ui->twListMetka->isRowHidden(r);
    moveTo(cMarkerRules::step(currentLine, shown, true));
}

void metkaCreatingDialog::on_bDownMetka_clicked()
{
    QVector<bool> shown;
    for (int r = 0; r < ui->twListMetka->rowCount(); ++r)
        shown << !ui->twListMetka->isRowHidden(r);
    moveTo(cMarkerRules::step(currentLine, shown, false));
}

void metkaCreatingDialog::on_selectListMetka_clicked(bool checked)
{
    wholeListMode = checked;
    for (int r = 0; r < ui->twListMetka->rowCount(); ++r) {
        // The current row is highlighted in both modes, so it is left out; unmarking the list
        // would otherwise wipe its mark.
        if (r != currentLine)
            paintRow(r, checked);
    }
    setEnableButton();
}

// At most one request exists at a time: the earlier one is deleted before a new one is made.
void metkaCreatingDialog::newRequest()
{
    releaseRequest();
    metkaData = new tChangeParameterMetka;
}

void metkaCreatingDialog::releaseRequest()
{
    delete metkaData;
    // The null lets releaseRequest run again without a second delete; changeListMetka, the
    // constructor and the destructor all call it whatever went before.
    metkaData = nullptr;
}

void metkaCreatingDialog::writeRequest()
{
    // Any result but 0 is a failure and is logged if there is a logger. The callers carry on and
    // reload, so the table then shows what the file really holds.
    if (cMetkaArchiveFile::write(cMetkaArchiveFile::path(), QString(), metkaData) != 0 && myLogger)
        myLogger->addMess(QStringLiteral("Ошибка записи в файл настроек приложения"),
            cLogger::KindError, cLogger::CategoryFailure);
}

void metkaCreatingDialog::on_bAddMetka_clicked()
{
    // Touched before the first load: the new marker's number is the one
    // after the archive's last, not after a list not read yet.
    if (!loaded)
        changeListMetka();
    QTableWidget* list = ui->twListMetka;
    const int rows = list->rowCount();
    // The plan rests on the number of rows and the ID in the last one; an empty list passes an
    // empty ID text.
    const cMarkerRules::AddPlan plan
        = cMarkerRules::planAdd(rows, rows > 0 ? cellText(rows - 1, 0) : QString());
    if (plan.idsExhausted) {
        if (askQuestion(attention,
                QStringLiteral("Уникальный номер метки превышает максимально возможный.\nЖелаете "
                               "стереть весь архив?"))) {
            wholeListMode = true;
            // The operator has just agreed, so eraseArchive is told not to ask again. After the
            // erase the method returns without adding; the button has to be pressed again.
            eraseArchive(true);
        } else {
            showInformation(attention,
                QStringLiteral("Уникальный номер метки превышает максимально возможный. "
                               "Сохраните архив меток и очистите список"));
        }
        return;
    }
    // Made after the possible first load above, because changeListMetka releases the request.
    newRequest();
    const QDateTime now = cClock::currentDateTime();
    metkaData->mode = tChangeParameterMetka::Append;
    metkaData->ID = plan.id;
    metkaData->index = plan.index;
    metkaData->time = now.toString(QStringLiteral("hh:mm:ss"));
    metkaData->date = now.toString(QStringLiteral("dd.MM.yyyy"));
    lineAfterReload = plan.lineAfterReload;
    // No writeRequest follows here, unlike for delete and erase: an accepted dialog leads straight
    // to rereading the archive. A cancelled one drops the request and leaves the table alone.
    if (runEntryDialog() == QDialog::Accepted)
        changeListMetka();
    else
        releaseRequest();
    if (QTableWidgetItem* item = list->item(currentLine, 0))
        list->scrollToItem(item);
}

void metkaCreatingDialog::on_bChangeMetka_clicked()
{
    newRequest();
    metkaData->mode = tChangeParameterMetka::Replace;
    // The old values come from the detail view, which jumpToNewLine keeps equal to the current
    // row: 0 is the ID, 1 the time, 2 the date, 3 to 6 the user fields.
    metkaData->ID = cMarkerRules::idOf(detailText(0));
    metkaData->index = currentLine;
    metkaData->time = detailText(1);
    metkaData->date = detailText(2);
    metkaData->F1 = detailText(3);
    metkaData->F2 = detailText(4);
    metkaData->F3 = detailText(5);
    metkaData->F4 = detailText(6);
    // The marker keeps its row, so the same row is selected after the reload.
    lineAfterReload = currentLine;
    if (runEntryDialog() == QDialog::Accepted)
        changeListMetka();
    else
        releaseRequest();
}

void metkaCreatingDialog::on_bDeleteMetka_clicked()
{
    if (wholeListMode) {
        eraseArchive(false);
        return;
    }
    newRequest();
    metkaData->mode = tChangeParameterMetka::Delete;
    metkaData->ID = cMarkerRules::idOf(detailText(0));
    // The index has to be taken before currentLine moves. Deleting row 3 sends index 3 and then
    // selects row 2; deleting row 0 selects row 0 again.
    metkaData->index = currentLine;
    lineAfterReload = currentLine = currentLine > 0 ? currentLine - 1 : 0;
    writeRequest();
    changeListMetka();
}

// Clears the whole archive; confirmed is true when the caller has already asked. A refusal returns
// before any state is touched, so the list stays marked as it was.
void metkaCreatingDialog::eraseArchive(bool confirmed)
{
    // Every marker goes at once and for good: the operator says so first.
    if (!confirmed
        && !askQuestion(
            attention, QStringLiteral("Будет стерт весь архив меток.\nЖелаете продолжить?")))
        return;
    lineAfterReload = currentLine = firstLine = lastLine = 0;
    newRequest();
    metkaData->mode = tChangeParameterMetka::Clear;
    writeRequest();
    // Reset before the reload, so that the new table is painted and its buttons are set for single
    // markers.
    wholeListMode = false;
    ui->selectListMetka->setChecked(false);
    changeListMetka();
}

void metkaCreatingDialog::on_bPeriodMetka_clicked()
{
    QTableWidget* list = ui->twListMetka;
    const int rows = list->rowCount();
    QDateTime start = periodStart;
    QDateTime finish = periodFinish;
    // An accepted period hides the rows that shownInPeriod rejects and moves to the first one
    // left. A cancelled dialog is not neutral: it removes an earlier filter and shows every row
    // again.
    if (pickPeriod(&start, &finish)) {
        periodStart = start;
        periodFinish = finish;
        QVector<QDateTime> stamps;
        for (int r = 0; r < rows; ++r)
            stamps << stampOfRow(r);
        const QVector<bool> shown = cMarkerRules::shownInPeriod(stamps, start, finish);
        // Is -1 when no row lies in the period, also for an empty table.
        const int first = shown.indexOf(true);
        for (int r = 0; r < rows; ++r)
            list->setRowHidden(r, !shown.at(r));
        if (first >= 0) {
            firstLine = first;
            lastLine = shown.lastIndexOf(true);
            moveTo(firstLine);
        } else {
            // Nothing in the period: the current marker stays in the detail view.
            firstLine = lastLine = currentLine;
        }
    } else if (rows > 0) {
        showWholeRange();
    }
    showPeriod();
}

// The second part of the login decides on expert rights, the first is the text on the button. The
// buttons are not touched here, so a caller that changes the login must call setEnableButton
// afterwards.
void metkaCreatingDialog::updateAccess()
{
    const cExpertAccess::Login login = expertAccess->panelLogin();
    expertMode = cMarkerRules::isExpert(login.second);
    ui->bExpert->setText(login.first);
}

void metkaCreatingDialog::on_bExpert_clicked()
{
    const QString password = askPassword();
    // The outcome is not looked at here; updateAccess reads the resulting login instead.
    // setEnableButton comes last because it works from the new expertMode and unmarks the whole
    // list if the rights are gone.
    expertAccess->accessRequest(password, true);
    updateAccess();
    setEnableButton();
}

void metkaCreatingDialog::on_bExitMetkaCreat_clicked()
{
    // The field objects are deleted, then the list is emptied so that it keeps no dead pointers.
    // The constructor takes its column headings from this list, so it has to be filled again
    // before another dialog is built.
    qDeleteAll(listUserField);
    listUserField.clear();
    clearListMetka();
    clearTableCurrentMetka();
    done(QDialog::Accepted);
}

// The dialog receives just its parent, not the request; both callers have made the request with
// newRequest before they get here.
int metkaCreatingDialog::runEntryDialog()
{
    addMetkaDialog dialog(this);
    return dialog.exec();
}

// start and finish are both input and output: they preset the dialog and are overwritten from its
// statics startDT and finishDT only when it is accepted.
bool metkaCreatingDialog::pickPeriod(QDateTime* start, QDateTime* finish)
{
    cCustomPeriod period(*start, *finish, nullptr);
    period.setModal(true);
    if (period.exec() != QDialog::Accepted)
        return false;
    *start = cCustomPeriod::startDT;
    *finish = cCustomPeriod::finishDT;
    return true;
}

QString metkaCreatingDialog::askPassword()
{
    // Cleared before the keyboard is built, because its constructor copies olderprop into the
    // field; text left from an earlier entry would otherwise appear in the prompt.
    keyboard::olderprop = QString();
    keyboard kb(this);
    kb.setWarning(QStringLiteral("Введите пароль"), true);
    kb.exec();
    return keyboard::newString;
}

bool metkaCreatingDialog::askQuestion(const QString& title, const QString& text)
{
    // The active window is preferred as parent, so that the question appears above whatever is in
    // front; this dialog serves when there is none. Any answer but Yes, such as closing the box,
    // counts as a refusal.
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    return cMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void metkaCreatingDialog::showInformation(const QString& title, const QString& text)
{
    cMessageBox::information(this, title, text, QMessageBox::Ok);
}

void metkaCreatingDialog::sendToPc(const QByteArray& message)
{
    cMenuMessages::send(message);
}
