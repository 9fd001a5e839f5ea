/*
 * Shows one day's counter records as a table that is built anew on each update. The day comes from
 * the date field, the file path and the parsing from cArchiveCodec, and the cell colours from the
 * system options. setDate() itself only sets the field; the table is filled by updateValues(),
 * which the constructor and the update button call.
 */
#include "CountersValueWidget.h"

#include "Archive/cArchiveCodec.h"
#include "Core/cLogCategories.h"
#include "Core/cSystemOptions.h"
#include "Drivers/cClock.h"
#include "Grafika/cCalendarFit.h"
#include "Grafika/guiFunctions.h"
#include "ui_CountersValueWidget.h"

#include <QCalendarWidget>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QScroller>

namespace {

QString rgb(const QColor& c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// How far a cell's text stands from its left and right edges.
constexpr int cellInset = 4;

// The two rules let a cell choose its colour by its enabled state, which updateValues() uses to
// mark columns. Colours 0 and 3 of the list are taken, each with a fixed fallback when the list is
// too short to hold it.
QString cellSheet()
{
    const QList<QColor>& colors = systemOptions.channelColors;
    const QColor normal = colors.size() > 0 ? colors.at(0) : QColor(13, 163, 140);
    const QColor dark = colors.size() > 3 ? colors.at(3) : QColor(43, 62, 76);
    return QStringLiteral("QLabel {background-color:") + rgb(normal)
        + QStringLiteral("; color: white;}") + QStringLiteral("QLabel:disabled {background-color:")
        + rgb(dark) + QStringLiteral("; color: white;}");
}

} // namespace

CountersValueWidget::CountersValueWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::CountersValueWidget)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("CountersValueWidget"));
    const QLocale russian(QLocale::Russian, QLocale::RussianFederation);
    ui->dateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    ui->dateEdit->setLocale(russian);
    // The calendar is null when the date field has no calendar popup.
    if (QCalendarWidget* calendar = ui->dateEdit->calendarWidget()) {
        calendar->setLocale(russian);
        cCalendarFit::fit(calendar);
    }
    // Has to be set before updateValues(), which takes the day from this field.
    ui->dateEdit->setDate(cClock::currentDateTime().date());
    QScroller::grabGesture(ui->scrollArea->viewport(), QScroller::LeftMouseButtonGesture);
    updateValues();
}

CountersValueWidget::~CountersValueWidget() = default;

void CountersValueWidget::setDate(const QDate& date)
{
    ui->dateEdit->setDate(date);
}

QDate CountersValueWidget::date() const
{
    return ui->dateEdit->date();
}

void CountersValueWidget::updateValues()
{
    const QDate day = ui->dateEdit->date();
    const QString path = cArchiveCodec::counterDayPath(cArchiveCodec::baseFolder(), day);
    qCDebug(lcGui) << "Counters file" << path;

    QGridLayout* table = ui->gridLayout_2;
    // takeAt() hands over the layout item, so the label and the item are both deleted here; a
    // spacer has a null widget, whose delete does nothing. The grid does not shrink its row count,
    // which is why rowTexts() skips empty rows.
    while (QLayoutItem* item = table->takeAt(0)) {
        delete item->widget();
        delete item;
    }

    // The writer may append to today's file at any moment: read a copy.
    QString readPath = path;
    if (day == cClock::currentDateTime().date()) {
        readPath = path + QLatin1Char('1');
        // QFile::copy() does not overwrite, so a stale copy would otherwise be shown as today's
        // data. If today's file does not exist, the copy and the open both fail and the table
        // stays empty.
        QFile::remove(readPath); // a copy left by an interrupted update
        QFile::copy(path, readPath);
    }

    QFile file(readPath);
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QStringList> records = cArchiveCodec::readCounterRows(file.readAll(), true);
        file.close();
        const QString sheet = cellSheet();
        const QFont font(QStringLiteral("Open Sans"), 14);
        int row = 0;
        for (const QStringList& texts : records) {
            // Columns: time, name, value for the day, total, unit; the
            // channel number (text 2) is not shown.
            const int sources[5] = { 0, 2, 3, 4, 5 };
            for (int column = 0; column < 5; ++column) {
                // value() gives an empty text for a field the record lacks, so a short record
                // still fills its five cells.
                auto* cell = new QLabel(texts.value(sources[column]), ui->scrollAreaWidgetContents);
                cell->setStyleSheet(sheet);
                cell->setFont(font);
                cell->setMinimumHeight(40);
                // The text keeps clear of its cell's edges.
                cell->setContentsMargins(cellInset, 0, cellInset, 0);
                // setFixedWidth() also sets the maximum width the shrinking below relies on: 100 -
                // 2 * 4 leaves 92 pixels for the text. The name column has no fixed width and
                // takes the rest of the row.
                if (column == 0)
                    cell->setFixedWidth(170);
                else if (column > 1)
                    cell->setFixedWidth(100);
                // Disabled only to get the dark colour of cellSheet(), for the day's value and the
                // total.
                if (column == 2 || column == 3)
                    cell->setEnabled(false);
                // The fixed columns cannot grow: a long value ("1118.250000",
                // the file's six decimals) takes a smaller font, not a cut.
                if (column != 1)
                    shrinkToWidth(cell, cell->maximumWidth() - 2 * cellInset);
                table->addWidget(cell, row, column);
            }
            ++row;
        }
        // The expanding spacer under the last record keeps the rows together at the top; a few
        // rows would otherwise spread over the whole height.
        table->addItem(
            new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), row, 0);
        if (row >= 10)
            ui->horizontalLayout->setContentsMargins(0, 0, 40, 0);
    }
    if (readPath.endsWith(QLatin1Char('1')))
        QFile::remove(readPath);
}

// Collects the labels as they stand in the grid, so it shows what is displayed and not what the
// file holds. Rows without a label, such as the spacer's, are left out.
QList<QStringList> CountersValueWidget::rowTexts() const
{
    QList<QStringList> rows;
    const QGridLayout* table = ui->gridLayout_2;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < 5; ++column) {
            QLayoutItem* item = table->itemAtPosition(row, column);
            if (auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr)
                texts << label->text();
        }
        if (!texts.isEmpty())
            rows << texts;
    }
    return rows;
}

void CountersValueWidget::on_updateButton_clicked()
{
    updateValues();
}

void CountersValueWidget::on_backButton_clicked()
{
    emit back();
}
