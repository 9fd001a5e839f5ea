/*
 * Edits one computed channel and shows a running preview of its formula. The constructor copies
 * the bound channel into the form and builds a separate probe channel; a timer then evaluates the
 * form's current text and picks on that probe. On a save, kindCheck tries the formula on a
 * throwaway channel, and applyForm writes the fields into the real one. The argument boxes hold
 * rows of the list from formChannelsList, and these row numbers are what the channel stores, so
 * loading and saving must use the same list order.
 */
#include "GUI/mathChannelSettingsDialog.h"
#include "ui_mathChannelSettingsDialog.h"

#include "Channels/cChannelNumbering.h"
#include "Channels/cFormula.h"
#include "Channels/cMathChannel.h"
#include "Core/cSystemOptions.h"
#include "GUI/mathKeyboard.h"
#include "Grafika/MyComboBox.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cAppRecords.h"

#include <QEvent>
#include <QLineEdit>
#include <QScriptValue>

#include <cmath>

namespace {

// Tells the shared frame how to handle this kind of channel: its titles, its file and how to turn
// a channel into a record and back. A channel of another type packs to an empty object and fails
// to unpack.
cSettingsDialogFrame::Kind mathKind()
{
    cSettingsDialogFrame::Kind k;
    k.kind = TypeMath;
    k.titlePrefix = QStringLiteral("МАТЕМАТИЧЕСКИЙ КАНАЛ #");
    k.allTitle = QStringLiteral("МАТЕМАТИЧЕСКИЙ КАНАЛ #1");
    k.settingsFile = cAppOptionsFile::path();
    k.failureText = QStringLiteral("Ошибка записи в файл настроек приложения");
    k.writeFile = [](const QString& path) { return cAppOptionsFile::write(path); };
    k.pack = [](cParrentChannel& c) {
        auto* math = dynamic_cast<cMathChannel*>(&c);
        return math ? cAppRecords::packMathChannel(*math) : QJsonObject();
    };
    k.unpack = [](cParrentChannel& c, const QJsonObject& record) {
        auto* math = dynamic_cast<cMathChannel*>(&c);
        return math && cAppRecords::unpackMathChannel(*math, record);
    };
    k.bulk = false;
    k.followsObject = true;
    return k;
}

} // namespace

mathChannelSettingsDialog::mathChannelSettingsDialog(int index, QWidget* parent)
    : cSettingsDialogFrame(mathKind(), index, parent, -1)
    , ui(new Ui::mathChannelSettingsDialog)
{
    // The form is set up even when nothing is bound. After the early return m_args is empty and
    // m_probe and m_resultTimer are null, which is why the preview and the destructor test for
    // null.
    setUpForm(ui.get());
    if (!isBound())
        return;
    m_args = { ui->comboMathArg1, ui->comboMathArg2, ui->comboMathArg3, ui->comboMathArg4 };

    int number = index + 1;
    QString formula;
    QList<int> rows;
    // Formula and argument rows are copied out so that the probe and its first evaluation can run
    // after this block, not while the channel is being accessed.
    withBound([&](cParrentChannel& c) {
        auto& math = static_cast<cMathChannel&>(c);
        number = math.number;
        ui->nameMath->setText(math.name);
        ui->unitMath->setText(math.units);
        formula = math.GetMathString();
        rows = math.arguments;
    });
    titleLabel()->setText(QStringLiteral("МАТЕМАТИЧЕСКИЙ КАНАЛ #") + QString::number(number));
    ui->formulaMath->setText(formula);

    // The preview's channel: in no list, holding the stored formula for an
    // empty formula field.
    m_probe = std::make_unique<cMathChannel>();
    m_probe->setEnable(false);
    m_probe->SetMathEquation(formula);

    const QStringList channels = cChannelNumbering::formChannelsList(systemOptions, false);
    for (int k = 0; k < m_args.size(); ++k) {
        MyComboBox* box = m_args.at(k);
        box->clear();
        box->addItems(channels);
        // A missing entry reads as 0, and a row outside the list also falls back to 0: with 10
        // entries, a stored 12 selects the first one.
        const int row = rows.value(k);
        box->setCurrentIndex(row >= 0 && row < box->count() ? row : 0);
    }

    m_resultTimer = new cClockTimer(this);
    connect(m_resultTimer, &cClockTimer::timeout, this,
        &mathChannelSettingsDialog::updateMathResultFormula);
    m_resultTimer->start(500);
    // The result from the start, not the form's sample for half a second.
    updateMathResultFormula();
}

mathChannelSettingsDialog::~mathChannelSettingsDialog()
{
    // The timer is a child object and is deleted only by the base class, after ui and m_probe are
    // gone, so it is stopped here first.
    if (m_resultTimer)
        m_resultTimer->stop();
}

QString mathChannelSettingsDialog::resultText(const QScriptValue& result)
{
    // 2.5 is shown as "2.500000". A NaN is not an error object and would print as "nan";
    // updateMathResultFormula replaces it beforehand when a missing argument is the cause.
    if (result.isError())
        return QStringLiteral("ОШИБКА!");
    return QString::number(result.toNumber(), 'f', 6);
}

void mathChannelSettingsDialog::updateMathResultFormula()
{
    if (!m_probe)
        return;
    QString text = ui->formulaMath->text();
    if (text.isEmpty())
        text = m_probe->GetMathString();
    QList<int> rows;
    for (MyComboBox* box : qAsConst(m_args))
        rows << box->currentIndex();
    // The four at() calls need all four boxes; the constructor fills m_args before it creates the
    // probe, so a probe that exists guarantees them.
    const QScriptValue result
        = m_probe->testFormula(text, rows.at(0), rows.at(1), rows.at(2), rows.at(3));
    // The evaluation gives NaN for an argument that has no value (no channel
    // picked, a missing channel, a failed reading); that is no result either.
    unsigned used = 0;
    // Bit k of used stands for argument k. A formula using the first and third arguments gives 1 +
    // 4 = 5, so a NaN in the second is ignored, while one in the third shows the error text.
    bool missing = false;
    if (result.isNumber() && std::isnan(result.toNumber())
        && cFormula::isValid(text, cFormula::Entered, &used)) {
        const QList<double> values = m_probe->getArgsValues(rows);
        for (int k = 0; k < values.size(); ++k)
            missing = missing || ((used & (1u << k)) && std::isnan(values.at(k)));
    }
    ui->labelResultFormula->setText(missing ? QStringLiteral("ОШИБКА!") : resultText(result));
}

bool mathChannelSettingsDialog::kindCheck()
{
    // The trial runs here, before mListMath is taken for the change.
    cMathChannel trial;
    trial.setEnable(false);
    if (!boundExists()) {
        boundGone();
        return false;
    }
    if (!trial.SetMathEquation(ui->formulaMath->text())) {
        showRefusal(QStringLiteral("Ошибка настроек матканала!"),
            QStringLiteral("Настройки не были применены,т.к. введённую формулу невозможно "
                           "выполнить!"));
        return false;
    }
    return true;
}

void mathChannelSettingsDialog::applyForm(cParrentChannel& object, QDataStream&)
{
    // The cast relies on mathKind binding computed channels only. The formula's result is not
    // tested again because kindCheck has refused a bad one before.
    auto& math = static_cast<cMathChannel&>(object);
    // All four arguments are 1.0 in this trial: it reads no channel list.
    math.SetMathEquation(ui->formulaMath->text());
    // A channel for which getControlled() holds keeps its present enabled state.
    if (!math.getControlled())
        math.setEnable(true);
    math.setName(ui->nameMath->text());
    math.setUnits(ui->unitMath->text());
    for (int k = 0; k < m_args.size(); ++k)
        math.setArgument(k, m_args.at(k)->currentIndex());
}

void mathChannelSettingsDialog::on_bDelMath_clicked()
{
    deleteBound();
}

bool mathChannelSettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A release on the enabled formula field opens the formula keyboard instead of the frame's own
    // handling, which the return below bypasses. The class name must match exactly, so an object
    // of a derived class falls through to the frame. After a cancel the old formula is written
    // back.
    if (watched == ui->formulaMath && event->type() == QEvent::MouseButtonRelease
        && qstrcmp(watched->metaObject()->className(), "QLineEdit") == 0
        && watched->property("enabled").toString() == QLatin1String("true")) {
        mathKeyboard::olderprop = ui->formulaMath->text();
        mathKeyboard formulas(this);
        formulas.exec();
        ui->formulaMath->setText(mathKeyboard::getcustomstring());
        return QDialog::eventFilter(watched, event);
    }
    return cSettingsDialogFrame::eventFilter(watched, event);
}
