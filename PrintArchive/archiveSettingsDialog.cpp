/*
 * Edits the settings record of the archive printout and cuts the chosen period into pages. The
 * form is filled from archiveSettings, which must exist before the dialog is made. On confirmation
 * checkInputParameter() gathers and validates the fields and keeps the period in start and finish;
 * only then are the values copied into the record, the page list and tick count worked out from
 * them, and the dialog accepted. The caller finds its results in the record alone. fitPanel() is
 * an optional step that enlarges the controls for the touch panel.
 */
#include "PrintArchive/archiveSettingsDialog.h"
#include "ui_archiveSettingsDialog.h"

#include "Grafika/guiFunctions.h"
#include "PrintArchive/Models/cPrintPlan.h"
#include "PrintArchive/Models/settingsArchive.h"
#include "PrintArchive/MyCalendar.h"

#include "Grafika/cMessageBox.h"
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>

namespace {

// What a finger needs on the panel.
constexpr int touchHeight = 40;
// Room on either side of a button's caption.
constexpr int captionRoom = 16;
// Gives the dialog's height on the panel and the upper bound of its width.
constexpr QSize panel(1024, 768);

} // namespace

archiveSettingsDialog::archiveSettingsDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::archiveSettingsDialog)
{
    ui->setupUi(this);
    ui->comboUnitsX->setStyleSheet(ui->comboUnitsX->styleSheet()
        + QStringLiteral("QComboBox {\n\tbackground-color: rgb(91, 119, 143);\n\tcolor: rgb(255, "
                         "255, 255);\n\tborder-radius: 0px;\n}"));
    // Kept as members because fitPanel() has to reach both calendars later.
    calendarStart = new MyCalendar(this);
    calendarFinish = new MyCalendar(this);
    ui->dateStart->setCalendarWidget(calendarStart);
    ui->dateFinish->setCalendarWidget(calendarFinish);
    const QDateTime now = QDateTime::currentDateTime();
    // The limits are set before the values, so a stored finish date later than today is pulled
    // back to today.
    ui->timeFinish->setMaximumDateTime(now);
    ui->dateFinish->setMaximumDateTime(now);
    // The period is filled in here because outputParameters() leaves it out.
    ui->timeStart->setTime(archiveSettings->getStartTime().time());
    ui->dateStart->setDate(archiveSettings->getStartTime().date());
    ui->timeFinish->setTime(archiveSettings->getFinishTime().time());
    ui->dateFinish->setDate(archiveSettings->getFinishTime().date());
    outputParameters();
    createHotkeys();
}

archiveSettingsDialog::~archiveSettingsDialog()
{
    delete ui;
}

// Joins the separate time and date fields into one moment in local time, as the form shows it.
QDateTime archiveSettingsDialog::creationDateTime(const QTime& time, const QDate& date)
{
    QDateTime result;
    result.setTime(time);
    result.setDate(date);
    return result;
}

bool archiveSettingsDialog::checkDirectoryFile(const QString& path)
{
    return cPrintPlan::folderMissing(path);
}

// The shortcuts call the same slots as the buttons, so Ctrl+S goes through the full check as well.
void archiveSettingsDialog::createHotkeys()
{
    shortcutOk = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    connect(shortcutOk, &QShortcut::activated, this,
        &archiveSettingsDialog::on_bContinueProcess_clicked);
    shortcutCancel = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this);
    connect(shortcutCancel, &QShortcut::activated, this,
        &archiveSettingsDialog::on_bCancelProcess_clicked);
}

// Meant to be called before exec(). The dialog never becomes narrower than it was nor wider than
// the panel: at a width of 700, rows asking for 800 give 800, rows asking for 600 leave 700, and
// rows asking for 1200 give 1024. What does not fit in height is reached through the scroll area.
void archiveSettingsDialog::fitPanel()
{
    for (QWidget* field : findChildren<QWidget*>()) {
        // QAbstractSpinBox takes in the date and time fields as well as the number fields.
        if (qobject_cast<QLineEdit*>(field) || qobject_cast<QAbstractSpinBox*>(field)
            || qobject_cast<QComboBox*>(field) || qobject_cast<QCheckBox*>(field))
            field->setMinimumHeight(touchHeight);
        if (auto* button = qobject_cast<QPushButton*>(field)) {
            // A caption 100 px wide gives a minimum of 132 px, while a 5 px one gets the full 40
            // px a finger needs.
            const int caption = button->fontMetrics().horizontalAdvance(button->text());
            button->setMinimumSize(qMax(touchHeight, caption + 2 * captionRoom), touchHeight);
        }
    }
    // The date fields' calendar arrow, the time fields' steps side by side
    // (stacked they were half a finger high each) and the check boxes' box.
    // A sheet sizes a date field's arrow only once the field has a box of
    // its own.
    const QString touchParts = QStringLiteral(
        "QDateEdit, QTimeEdit { border: 1px solid rgb(160, 160, 160); background-color: white; }"
        "QDateEdit::drop-down { width: %1px; }"
        "QTimeEdit::down-button { subcontrol-origin: border; subcontrol-position: center left; "
        "width: %1px; height: %1px; }"
        "QTimeEdit::up-button { subcontrol-origin: border; subcontrol-position: center right; "
        "width: %1px; height: %1px; }")
                                   .arg(touchHeight);
    // The casts give the list a single element type, since the date and time fields are of
    // different classes.
    for (QWidget* edit :
        { static_cast<QWidget*>(ui->dateStart), static_cast<QWidget*>(ui->dateFinish),
            static_cast<QWidget*>(ui->timeStart), static_cast<QWidget*>(ui->timeFinish) })
        edit->setStyleSheet(touchParts);
    // arg() replaces every %1 in the sheet, so a single value sets both sides of the box.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        box->setStyleSheet(QStringLiteral(
            "QCheckBox { spacing: 10px; }"
            "QCheckBox::indicator { width: %1px; height: %1px; }"
            "QCheckBox::indicator:checked { image: url(:/img/Images/checkmark.png); }"
            "QCheckBox::indicator:unchecked { image: url(:/img/Images/uncheckmark.png); }")
                               .arg(touchHeight));
    setTouchScrollBar(ui->scrollArea->verticalScrollBar());
    keepCaptionsApart(this);
    // Lifts the form's 400 px cap on the tabs.
    ui->tabSettingsWidget->setMaximumHeight(QWIDGETSIZE_MAX);
    for (MyCalendar* calendar : { calendarStart, calendarFinish })
        calendar->fitPanel();
    // The taller rows need more than the form's 619 px: the dialog takes
    // the panel's height, and its width where the rows ask for it.
    resize(qBound(width(), ui->scrollContents->sizeHint().width(), panel.width()), panel.height());
}

// Copies the record into the form, both when the dialog opens and after the defaults are restored.
// The period is not part of it.
void archiveSettingsDialog::outputParameters()
{
    const settingsArchive* s = archiveSettings;
    ui->checkViewPrint->setChecked(s->getViewPrint());
    ui->checkDecodeExcel->setChecked(s->getDecodeExcel());
    ui->pathViewPrint->setText(s->getPathViewPrint());
    ui->pathDecodeExcel->setText(s->getPathDecodeExcel());
    ui->checkAutoScale->setChecked(s->getAutoScale());
    ui->valueStepGridX->setValue(s->getStepGridX());
    ui->valueRangePageX->setValue(s->getRangePageX());
    // A stored unit outside the selector's entries selects nothing instead of some other unit.
    // With four entries, 0 to 3 are taken as they are and 4 becomes -1.
    const int unit = int(s->getTypeUnitsX());
    ui->comboUnitsX->setCurrentIndex(unit >= 0 && unit < ui->comboUnitsX->count() ? unit : -1);
    ui->nameAxisX->setText(s->getNameAxisX());
    ui->valueStepGridY->setValue(s->getStepGridY());
    ui->valueLowerLimitY->setValue(s->getLowerLimitY());
    ui->valueUpperLimitY->setValue(s->getUpperLimitY());
    ui->nameAxisY->setText(s->getNameAxisY());
    ui->checkFixBreak->setChecked(s->getFixBreak());
    ui->valueFixBreak->setValue(s->getValueFixBreak());
    ui->lineNameLocation->setText(s->getNameLocation());
    ui->lineNumberLocation->setText(s->getNumberLocation());
    ui->lineNameDevice->setText(s->getNameDevice());
    ui->lineNumberDevice->setText(s->getNumberDevice());
    ui->checkInfoDevice->setChecked(s->getInfoDevice());
    ui->checkArrowLegend->setChecked(s->getArrowLegend());
    ui->checkConnectedChannels->setChecked(s->getConnectedChannels());
    ui->checkPrintEnableTime->setChecked(s->getPrintEnableTime());
    ui->checkTotalTime->setChecked(s->getTotalTime());
    ui->checkPagination->setChecked(s->getPagination());
}

void archiveSettingsDialog::showMessage(const QString& text)
{
    cMessageBox::information(this, QStringLiteral("Внимание"), text, QMessageBox::Ok);
}

// An unknown unit is reported, but the span is still worked out and returned, so the message alone
// does not stop the caller.
int archiveSettingsDialog::calculateRangePage()
{
    const int unit = ui->comboUnitsX->currentIndex();
    if (cPrintPlan::unitSeconds(unit) == 0)
        showMessage(QStringLiteral("Ошибка. Несовместимая единица измерения."));
    return cPrintPlan::pageSpan(ui->valueRangePageX->value(), unit);
}

// Leaves start and finish behind for on_bContinueProcess_clicked() and calculateNumberOfPages(),
// so it has to run before both. The values go into a plain form structure and not into the record,
// so refused input leaves the stored settings as they were.
int archiveSettingsDialog::checkInputParameter()
{
    start = creationDateTime(ui->timeStart->time(), ui->dateStart->date());
    finish = creationDateTime(ui->timeFinish->time(), ui->dateFinish->date());
    cPrintPlan::Form form;
    form.start = start;
    form.finish = finish;
    form.stepGridX = ui->valueStepGridX->value();
    form.rangePageX = ui->valueRangePageX->value();
    form.unit = ui->comboUnitsX->currentIndex();
    form.pathViewPrint = ui->pathViewPrint->text();
    form.decodeExcel = ui->checkDecodeExcel->isChecked();
    // Compared with the default folder below as text, so the same folder spelled differently is
    // not created.
    form.pathDecodeExcel = ui->pathDecodeExcel->text();
    // The default folder is the program's own: made on first use rather than
    // refused as missing.
    if (form.decodeExcel && form.pathDecodeExcel == settingsArchive::defaultDecodeFolder())
        QDir().mkpath(form.pathDecodeExcel);
    form.autoScale = ui->checkAutoScale->isChecked();
    calculateRangePage(); // reports a unit the selector does not know
    // Comes after the default folder is made, so that validation already finds it. The caller goes
    // on only when the result is 0, so cPrintPlan::Ok has to keep that value.
    const int code = cPrintPlan::validate(form);
    if (code != cPrintPlan::Ok)
        showMessage(cPrintPlan::message(code));
    return code;
}

// Takes the scale mode from the record but the period from the members, so both must be up to
// date. With automatic scaling the range field plays no part and the span is passed as 0.
void archiveSettingsDialog::calculateNumberOfPages()
{
    const bool autoScale = archiveSettings->getAutoScale();
    const int span = autoScale ? 0 : calculateRangePage();
    archiveSettings->setNumberOfPages(cPrintPlan::pages(start, finish, autoScale, span));
}

// Reads the range and step back from the record, so they have to be stored there first.
void archiveSettingsDialog::calculateTickCount()
{
    archiveSettings->setTickCountPage(
        cPrintPlan::tickCount(archiveSettings->getRangePageX(), archiveSettings->getStepGridX()));
}

// The order is check, store, derive, accept. The page list and tick count depend on values stored
// just above them, and accept() comes last because the caller uses the record as soon as exec()
// returns.
void archiveSettingsDialog::on_bContinueProcess_clicked()
{
    if (checkInputParameter() != 0)
        return;
    settingsArchive* s = archiveSettings;
    s->setStartTime(start);
    s->setFinishTime(finish);
    s->setViewPrint(ui->checkViewPrint->isChecked());
    s->setDecodeExcel(ui->checkDecodeExcel->isChecked());
    s->setPathViewPrint(ui->pathViewPrint->text());
    s->setPathDecodeExcel(ui->pathDecodeExcel->text());
    s->setAutoScale(ui->checkAutoScale->isChecked());
    s->setStepGridX(int(ui->valueStepGridX->value()));
    s->setRangePageX(int(ui->valueRangePageX->value()));
    // The selector's index is cast straight to the enum, so its entries must stay in the order of
    // UnitsTime.
    s->setTypeUnitsX(UnitsTime(ui->comboUnitsX->currentIndex()));
    s->setNameAxisX(ui->nameAxisX->text());
    s->setStepGridY(ui->valueStepGridY->value());
    s->setLowerLimitY(ui->valueLowerLimitY->value());
    s->setUpperLimitY(ui->valueUpperLimitY->value());
    s->setNameAxisY(ui->nameAxisY->text());
    s->setFixBreak(ui->checkFixBreak->isChecked());
    s->setValueFixBreak(ui->valueFixBreak->value());
    s->setInfoDevice(ui->checkInfoDevice->isChecked());
    s->setArrowLegend(ui->checkArrowLegend->isChecked());
    s->setConnectedChannels(ui->checkConnectedChannels->isChecked());
    s->setPrintEnableTime(ui->checkPrintEnableTime->isChecked());
    s->setTotalTime(ui->checkTotalTime->isChecked());
    s->setPagination(ui->checkPagination->isChecked());
    s->setNameLocation(ui->lineNameLocation->text());
    s->setNumberLocation(ui->lineNumberLocation->text());
    s->setNameDevice(ui->lineNameDevice->text());
    s->setNumberDevice(ui->lineNumberDevice->text());
    // The moment the settings are confirmed, not the moment a page goes to the printer.
    s->setPrintTime(QDateTime::currentDateTime());
    calculateNumberOfPages();
    // With automatic scaling the tick count in the record stays as it was.
    if (!s->getAutoScale())
        calculateTickCount();
    accept();
}

void archiveSettingsDialog::on_bCancelProcess_clicked()
{
    reject();
}

// Greys both axis groups while scaling is automatic. Their fields keep their values and are still
// stored on confirmation.
void archiveSettingsDialog::on_checkAutoScale_clicked(bool checked)
{
    ui->groupAxisX->setEnabled(!checked);
    ui->groupAxisY->setEnabled(!checked);
}

// Both ends come from one reading of the clock, so they lie exactly an hour apart. The start date
// is set too because the hour may cross midnight: at 00:20 on the 5th the start is 23:20 on the
// 4th.
void archiveSettingsDialog::on_bResetTime_clicked()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime hourAgo = now.addSecs(-3600);
    ui->timeStart->setTime(hourAgo.time());
    ui->dateStart->setDate(hourAgo.date());
    ui->timeFinish->setTime(now.time());
    ui->dateFinish->setDate(now.date());
}

// The period fields need their own reset because outputParameters() does not touch them. The other
// defaults go into the record first and are then shown from there.
void archiveSettingsDialog::on_bDefaultSettings_clicked()
{
    on_bResetTime_clicked();
    archiveSettings->defaultDataSettings();
    outputParameters();
}

// A cancelled picker returns an empty string and the field keeps its path. The slash is added
// because these paths serve as prefixes that file names are joined to: "/home/out" is stored as
// "/home/out/".
void archiveSettingsDialog::chooseFolder(QLineEdit* field)
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, QString(), field->text(), QFileDialog::ShowDirsOnly);
    if (!dir.isEmpty())
        field->setText(dir + QLatin1Char('/'));
}

// The folder's part depends on the mode: the recorder copies its settings files into it, while the
// desktop program reads the hour files from it.
void archiveSettingsDialog::on_bDirViewPrint_clicked()
{
    chooseFolder(ui->pathViewPrint);
}

void archiveSettingsDialog::on_bDirDecodeExcel_clicked()
{
    chooseFolder(ui->pathDecodeExcel);
}
