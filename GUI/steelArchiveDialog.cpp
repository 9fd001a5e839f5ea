/*
 * Leads through four linked pickers to one measurement file, reads it and draws its two curves. A
 * change in one of the first three pickers resets those after it and fills the next; a change in
 * the last one loads the file. Shortly after opening, the pickers are set in turn, which runs this
 * same chain. Mouse events on the plot are caught by an event filter that notes the axis ranges at
 * the press and derives every later view from them.
 */
#include "GUI/steelArchiveDialog.h"
#include "ui_steelArchiveDialog.h"

#include "Archive/cArchiveCodec.h"
#include "Core/Edition.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"

#include <QDateTime>
#include <QMouseEvent>

#include <qcustomplot.h>

namespace {

const QColor tempColour(232, 76, 61);
const QColor emfColour(43, 62, 76);

} // namespace

steelArchiveDialog::steelArchiveDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::steelArchiveDialog)
{
    ui->setupUi(this);
    int edition = EditionStandard;
    {
        // The edition is copied so that mSysOpt is not held while the labels are built.
        cRankedLocker lock(&mSysOpt);
        edition = systemOptions.TypeRavelstock;
    }
    const bool steel = editions::isSteel(edition);
    // The steel edition reads "РАВЕЛСТОК-", "СТАЛЬ", "Ver. 1.184S" on three lines, any other
    // "РАВЕЛСТОК", "Ver. 1.184" on two.
    ui->name->setText(QStringLiteral("РАВЕЛСТОК") + (steel ? QStringLiteral("-\nСТАЛЬ") : QString())
        + QStringLiteral("\nVer. ") + QStringLiteral("1.184")
        + (steel ? QStringLiteral("S") : QString()));
    // No measurement is shown yet: the form's melt "1" and status
    // "СТАТУС" would read as a melt and a status that no file holds (an
    // empty folder keeps them for good).
    ui->nameSteelSmelt->clear();
    ui->statusLabel->clear();
    ui->exitButton->setColorText(QColor(14, 210, 226));
    ui->exitButton->setColorBg(Qt::white);

    connect(&m_clock, &cClockTimer::timeout, this, &steelArchiveDialog::DateUpdate);
    m_clock.start(1000);
    DateUpdate();

    QCustomPlot* plot = ui->customPlotSteel;
    plot->setAntialiasedElements(QCP::aeAll);
    const QFont tickFont(QStringLiteral("Open Sans"), 10);
    plot->xAxis->setLabel(QStringLiteral("ВРЕМЯ, сек."));
    plot->yAxis->setLabel(QStringLiteral("ТЕМПЕРАТУРА, °C"));
    plot->yAxis2->setLabel(QStringLiteral("ЭДС, мВ"));
    for (QCPAxis* axis : { plot->xAxis, plot->yAxis, plot->yAxis2 })
        axis->setTickLabelFont(tickFont);
    QSharedPointer<QCPAxisTicker> ticker(new QCPAxisTicker);
    // This strategy puts meeting the tick count above round step values; with a count of 1 the
    // time axis carries very few labels.
    ticker->setTickStepStrategy(QCPAxisTicker::tssMeetTickCount);
    ticker->setTickCount(1);
    plot->xAxis->setTicker(ticker);
    plot->yAxis2->setVisible(false);
    plot->installEventFilter(this);

    // setupUi() has already connected the pickers' slots by name, so filling them with signals on
    // would start the cascade here. Each picker gets the prompt at index 0, which makes index 1
    // the first real entry.
    for (QComboBox* box : { static_cast<QComboBox*>(ui->comboSteelTech),
             static_cast<QComboBox*>(ui->yearMonthCombobox),
             static_cast<QComboBox*>(ui->dayCombobox), static_cast<QComboBox*>(ui->timeSteel) }) {
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItem(chooseText());
    }
    // The folder is read 100 ms later, when the constructor has long returned.
    cClockTimer::singleShot(100, this, [this] { updateArchiveList(); });
}

steelArchiveDialog::~steelArchiveDialog()
{
    m_clock.stop();
}

void steelArchiveDialog::DateUpdate()
{
    ui->date_time->setText(clockText(QDateTime::currentDateTime()));
}

// Without any technology the pickers stay at their prompts. Otherwise the four selections at the
// end must keep their order: each one runs its slot before returning, and that slot fills the
// picker the next line selects from. If a picker holds only its prompt, index 1 clears the
// selection and its slot receives an empty text.
void steelArchiveDialog::updateArchiveList()
{
    m_folder = QDir(cArchiveCodec::baseFolder());
    const QStringList techs = cSteelArchiveModel::technologies(m_folder.path());
    if (techs.isEmpty())
        return;
    {
        const QSignalBlocker quiet(ui->comboSteelTech);
        ui->comboSteelTech->addItems(techs);
    }
    // The entry is looked up by its text, so it does not matter where it stands in the picker.
    const int newest
        = ui->comboSteelTech->findText(techs.first(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->comboSteelTech->setCurrentIndex(newest);
    ui->yearMonthCombobox->setCurrentIndex(1);
    ui->dayCombobox->setCurrentIndex(1);
    ui->timeSteel->setCurrentIndex(1);
}

// `from` is the position of the changed picker: with 1, the month, day and time are reset while
// technology and month stay. Returns false for the prompt or an empty text, and the caller then
// leaves the next picker with its prompt alone.
bool steelArchiveDialog::beginCascade(int from, const QString& text)
{
    QCustomPlot* plot = ui->customPlotSteel;
    plot->clearGraphs();
    plot->yAxis2->setVisible(false);
    plot->yAxis2->setTickLabels(false);
    plot->replot();
    const QList<QComboBox*> boxes { ui->comboSteelTech, ui->yearMonthCombobox, ui->dayCombobox,
        ui->timeSteel };
    for (int k = from + 1; k < boxes.size(); ++k) {
        // Unblocked, clear() and addItem() would run this picker's own slot and start a nested
        // cascade.
        const QSignalBlocker quiet(boxes.at(k));
        boxes.at(k)->clear();
        boxes.at(k)->addItem(chooseText());
    }
    return !(text.isEmpty() || text == chooseText());
}

void steelArchiveDialog::on_comboSteelTech_currentIndexChanged(const QString& text)
{
    if (!beginCascade(0, text))
        return;
    const QSignalBlocker quiet(ui->yearMonthCombobox);
    ui->yearMonthCombobox->addItems(cSteelArchiveModel::months(m_folder.path(), text));
}

void steelArchiveDialog::on_yearMonthCombobox_currentIndexChanged(const QString& text)
{
    if (!beginCascade(1, text))
        return;
    const QSignalBlocker quiet(ui->dayCombobox);
    // The path is put together from the pickers above plus the new text, which works because a
    // cascade never resets the pickers before the changed one.
    ui->dayCombobox->addItems(
        cSteelArchiveModel::days(m_folder.path(), ui->comboSteelTech->currentText(), text));
}

void steelArchiveDialog::on_dayCombobox_currentIndexChanged(const QString& text)
{
    if (!beginCascade(2, text))
        return;
    const QSignalBlocker quiet(ui->timeSteel);
    ui->timeSteel->addItems(cSteelArchiveModel::times(m_folder.path(),
        ui->comboSteelTech->currentText(), ui->yearMonthCombobox->currentText(), text));
}

// No beginCascade() here: the old curves go only in parseFile(), after the new file was read.
// m_fileName is set before that, so chosenFile() also names a file that did not open.
void steelArchiveDialog::on_timeSteel_currentIndexChanged(const QString& text)
{
    m_fileName = cSteelArchiveModel::fileName(ui->comboSteelTech->currentText(),
        ui->yearMonthCombobox->currentText(), ui->dayCombobox->currentText(), text);
    parseFile();
}

void steelArchiveDialog::parseFile()
{
    // The folder is decided anew: the card may have come or gone.
    const QDir folder(cArchiveCodec::baseFolder());
    // Read into a local first; the members, curves and result texts are replaced only after
    // success.
    cSteelArchiveModel::Measurement m;
    if (!cSteelArchiveModel::read(folder.filePath(m_fileName), &m))
        return;
    m_time = m.time;
    m_temp = m.temp;
    m_emf = m.emf;

    QCustomPlot* plot = ui->customPlotSteel;
    // Needed when one time is chosen after another, since nothing has removed the previous curves
    // by then.
    plot->clearItems();
    plot->clearGraphs();
    QCPGraph* temp = plot->addGraph(plot->xAxis, plot->yAxis);
    temp->setPen(QPen(tempColour, 2));
    temp->setData(m_time, m_temp);
    plot->yAxis2->setVisible(true);
    plot->yAxis2->setTickLabels(true);
    QCPGraph* emf = plot->addGraph(plot->xAxis, plot->yAxis2);
    emf->setPen(QPen(emfColour, 2));
    emf->setData(m_time, m_emf);
    // Fits the axes to the data first; the limits must follow, because rescaling would overwrite
    // them. The time axis keeps its full fitted range.
    plot->rescaleAxes();
    auto bound = [](QCPAxis* axis, double low, double high) {
        const cSteelArchiveModel::Range r = cSteelArchiveModel::boundedRange(
            { axis->range().lower, axis->range().upper }, low, high);
        axis->setRange(r.lower, r.upper);
    };
    bound(plot->yAxis, 100, 3000);
    bound(plot->yAxis2, 1, 3000);
    plot->replot();

    ui->nameSteelSmelt->setText(m.smelt);
    ui->steelTemp->setText(m.temperature);
    ui->steelEmf->setText(m.emfValue);
    ui->steelAO->setText(m.ox);
    ui->steelAl->setText(m.al);
    ui->steelC->setText(m.carbon);
    ui->statusLabel->setText(m.status);
}

// Only painting and resizing reach the plot. Every other event is swallowed, so the plot's own
// mouse handling never runs, and a further event type the plot needs must be added to the first
// two cases.
bool steelArchiveDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->customPlotSteel)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::Resize:
        return false;
    case QEvent::MouseButtonPress:
        reactOnMousePress(static_cast<QMouseEvent*>(event)->pos());
        break;
    case QEvent::MouseButtonRelease:
        reactOnMouseRelease();
        break;
    case QEvent::MouseMove:
        ReactOnMouseSlide(static_cast<QMouseEvent*>(event)->pos());
        break;
    default:
        break;
    }
    return true;
}

// The gesture is settled by where the press falls and holds until the release, even if the finger
// leaves that strip. Spans and centres are kept from this moment, so each move is computed from
// the start: rounding does not add up, and returning to the press point restores the view.
void steelArchiveDialog::reactOnMousePress(const QPoint& at)
{
    QCustomPlot* plot = ui->customPlotSteel;
    m_gesture = cSteelArchiveModel::gestureAt(at.x(), at.y(), plot->width(), plot->height());
    m_press = at;
    m_timeSpan0 = plot->xAxis->range().size();
    m_timeCentre0 = plot->xAxis->range().center();
    m_tempSpan0 = plot->yAxis->range().size();
    m_tempCentre0 = plot->yAxis->range().center();
}

void steelArchiveDialog::reactOnMouseRelease()
{
    m_gesture = cSteelArchiveModel::Gesture::None;
}

void steelArchiveDialog::ReactOnMouseSlide(const QPoint& at)
{
    using G = cSteelArchiveModel::Gesture;
    QCustomPlot* plot = ui->customPlotSteel;
    // Changes the span around the current centre: 1000 to 2000 with a new span of 2000 becomes 500
    // to 2500.
    auto setSpan = [](QCPAxis* axis, double span) {
        const double c = axis->range().center();
        axis->setRange(c - span / 2, c + span / 2);
    };
    auto setCentre = [](QCPAxis* axis, double centre) {
        const double s = axis->range().size();
        axis->setRange(centre - s / 2, centre + s / 2);
    };
    switch (m_gesture) {
    case G::ValueZoom:
        // The distance counts positive downwards here and positive to the left for the time zoom
        // below.
        setSpan(plot->yAxis, m_tempSpan0 * cSteelArchiveModel::zoomFactor(at.y() - m_press.y()));
        break;
    case G::TimeZoom:
        setSpan(plot->xAxis, m_timeSpan0 * cSteelArchiveModel::zoomFactor(m_press.x() - at.x()));
        break;
    case G::Pan:
        // The curve follows the finger. On a plot 800 wide with a span of 100 s, a drag from x 600
        // to 400 gives 200 / 800 * 100, so the centre moves 25 s later. Without the cast to
        // double, 200 / 800 would be an integer 0. Vertically the sign is turned round because
        // pixel rows grow downwards.
        setCentre(plot->xAxis,
            m_timeCentre0 + double(m_press.x() - at.x()) / plot->width() * m_timeSpan0);
        setCentre(plot->yAxis,
            m_tempCentre0 + double(at.y() - m_press.y()) / plot->height() * m_tempSpan0);
        break;
    case G::None:
        return;
    }
    plot->replot();
}

void steelArchiveDialog::on_exitButton_clicked()
{
    close();
}
