/*
 * Shows one steel input with its technology group and, on saving, writes the edited values to the
 * shared records, the settings file and the PC. For display, records are copied under mListSteel
 * and put into the widgets after the lock is released; saving fills them back in one locked block.
 * The table cSteelTechRules::numberFields drives limits, display and storing of the number boxes
 * alike. Permission, messages, log and file writing go through m_services, which setServices() can
 * replace.
 */
#include "GUI/steelSettingsDialog.h"
#include "ui_steelSettingsDialog.h"

#include "Access/checkPermission.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Channels/cSteelTechRules.h"
#include "CommunicatePC/cPcLinkCodec.h"
#include "Core/cLogger.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/cSettingsDialogFrame.h"
#include "GUI/keyboard.h"
#include "Grafika/cWholeRows.h"
#include "Grafika/guiFunctions.h"
#include "Settings/cSteelRecords.h"
#include "Settings/cSteelSettingsFile.h"

#include "Grafika/cMessageBox.h"
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QScroller>

#include <cmath>

namespace {

const QColor textColour(14, 210, 226);

// Finds the box by the object name in the table. The callers use the result unchecked, so each
// name in numberFields must belong to a QDoubleSpinBox of the form.
QDoubleSpinBox* numberBox(QWidget* dialog, const cSteelTechRules::NumberField& f)
{
    return dialog->findChild<QDoubleSpinBox*>(QLatin1String(f.widget));
}

} // namespace

steelSettingsDialog::Services steelSettingsDialog::Services::standard()
{
    // The PC and log routes are those of the common settings frame.
    const cSettingsDialogFrame::Services frame = cSettingsDialogFrame::Services::standard();
    Services s;
    // The user who passed the prompt stays logged in, so each save of the
    // dialog does not ask again.
    s.permission = [](int rights) { return checkPermission(rights, PromptLogin::LogIn); };
    s.sendToPc = frame.sendToPc;
    s.log = frame.log;
    s.writeSettings = [](const QString& path) { return cSteelSettingsFile::write(path); };
    s.refusal = [](const QString& title, const QString& text) {
        cMessageBox::information(nullptr, title, text, QMessageBox::Ok);
    };
    return s;
}

steelSettingsDialog::steelSettingsDialog(int input, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::steelSettingsDialog)
    , m_services(Services::standard())
{
    ui->setupUi(this);
    ui->name->setText(
        QStringLiteral("РАВЕЛСТОК-\nСТАЛЬ\nVer. ") + QStringLiteral("1.184") + QStringLiteral("S"));
    QScroller::grabGesture(ui->scrollArea->viewport(), QScroller::LeftMouseButtonGesture);
    setTouchScrollBar(ui->scrollArea->verticalScrollBar());
    cWholeRows::keep(ui->scrollArea);
    ui->saveButton->setColorText(textColour);
    ui->saveButton->setColorBg(Qt::white);
    ui->exitButton->setColorText(textColour);
    ui->exitButton->setColorBg(Qt::white);
    ui->buttonResetSteel->setColorText(textColour);
    ui->buttonResetSteel->setColorBg(QColor(240, 240, 240));
    ui->load->hide();
    m_movie.setFileName(QStringLiteral("./load2.gif"));
    ui->load->setMovie(&m_movie);
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &cClockTimer::timeout, this, &steelSettingsDialog::timeoutLoad);
    connect(&m_clockTimer, &cClockTimer::timeout, this, &steelSettingsDialog::DateUpdate);
    m_clockTimer.start(1000);

    // The ranges, steps and decimals of the number fields.
    for (const cSteelTechRules::NumberField& f : cSteelTechRules::numberFields) {
        QDoubleSpinBox* box = numberBox(this, f);
        // Decimals come first because setRange() rounds the limits to the decimals in force. All
        // of this must precede UpdateSteelUI(): a box still at Qt's default maximum of 99.99 would
        // cut a value of 1600 down to it.
        box->setDecimals(f.decimals);
        box->setRange(f.low, f.high);
        box->setSingleStep(f.step);
    }

    int count = 0;
    typeSteelTech shown {};
    qint8 relays[4] = { -1, -1, -1, -1 };
    {
        // Everything needed is copied here, so no widget is touched under the lock. An index
        // outside the list falls back to 0. With an empty list the relays stay at -1 and no group
        // is shown; an input without a technology shows the value-initialised record.
        cRankedLocker lock(&mListSteel);
        count = listSteel.size();
        m_input = input >= 0 && input < count ? input : 0;
        if (m_input < count) {
            const cSteel* s = listSteel.at(m_input);
            if (s->technology)
                shown = *s->technology;
            // The local array must have room for all of the input's relays.
            std::copy(std::begin(s->relays), std::end(s->relays), relays);
        }
    }
    ui->labelNumSteel->setText(QStringLiteral("СТАЛЬ #") + QString::number(m_input + 1));

    // The enabled relays; listRelays changes only in this thread.
    QList<QPair<QString, int>> relayItems { { QStringLiteral("НЕ ВЫБРАНО"), -1 } };
    // The text counts from 1 and the data from 0: entry 4 reads "РЕЛЕ 5" and carries 4.
    for (int i = 0; i < listRelays.size(); ++i)
        if (listRelays.at(i) && listRelays.at(i)->enable)
            relayItems.append({ QStringLiteral("РЕЛЕ ") + QString::number(i + 1), i });
    const QList<QComboBox*> pickers = relayPickers();
    for (int k = 0; k < pickers.size(); ++k) {
        QComboBox* p = pickers.at(k);
        p->clear();
        for (const auto& item : relayItems)
            p->addItem(item.first, item.second);
        // A relay that is no longer listed leaves the picker without a selection.
        p->setCurrentIndex(relays[k] < 0 ? 0 : p->findData(int(relays[k])));
    }
    if (m_input < count)
        UpdateSteelUI(&shown);

    // This also finds the line edits inside the spin boxes, so number fields and the name field
    // alike open the keyboard through eventFilter().
    const QList<QLineEdit*> fields = ui->scrollAreaWidgetContents->findChildren<QLineEdit*>();
    for (QLineEdit* field : fields)
        field->installEventFilter(this);
}

steelSettingsDialog::~steelSettingsDialog()
{
    m_closeTimer.stop();
    m_clockTimer.stop();
}

// The order is that of cSteel::relays, used both for loading and for saving; changing it would
// assign stored relays to other signals.
QList<QComboBox*> steelSettingsDialog::relayPickers() const
{
    return { ui->steelRelayBreak, ui->steelRelayReady, ui->steelRelayMeasure,
        ui->steelRelayTimeOut };
}

void steelSettingsDialog::DateUpdate()
{
    ui->date_time->setText(clockText(cClock::currentDateTime()));
}

void steelSettingsDialog::timeoutLoad()
{
    close();
}

// With the picker at 0 and a record of group 2, setCurrentIndex(2) runs the group slot, which
// shows steelTech[2] through a nested call; then the outer call writes its own record over it. The
// nesting ends there only if steelTech[i].NumTech equals i.
void steelSettingsDialog::UpdateSteelUI(const typeSteelTech* tech)
{
    // Setting the group may show that group first (nested group change); the
    // record passed in is then shown over it.
    const typeSteelTech t = *tech;
    if (ui->groupTech->currentIndex() != t.NumTech)
        ui->groupTech->setCurrentIndex(t.NumTech);
    ui->groupName->setText(steelTechName(t));
    ui->typeTermoCouple->setCurrentIndex(cSteelTechRules::thermocouplePosition(t.TermoCouple));
    // The fields are reached through the member pointers of the table, so a new number needs a
    // table row and a box, not a line here.
    for (const cSteelTechRules::NumberField& f : cSteelTechRules::numberFields)
        numberBox(this, f)->setValue(cSteelTechRules::shown(f, double(t.*f.field)));
    // A stored value the picker has no item for shows none (and is kept).
    ui->steel_COH->setCurrentIndex(t.SensorActivity);
}

void steelSettingsDialog::on_groupTech_currentIndexChanged(int index)
{
    // Index -1 means the picker has no selection.
    if (index < 0 || index >= steelTechCount)
        return;
    typeSteelTech copy;
    {
        cRankedLocker lock(&mListSteel);
        copy = steelTech[index];
    }
    // Must stay outside the lock: UpdateSteelUI() can change the group and so enter this slot
    // again, which would take mListSteel a second time.
    UpdateSteelUI(&copy);
}

void steelSettingsDialog::on_buttonResetSteel_clicked()
{
    if (!m_services.permission(cExpertAccess::RightChannels))
        return;
    const int g = ui->groupTech->currentIndex();
    if (g < 0 || g >= steelTechCount)
        return;
    // defTech[g] has to carry NumTech g, otherwise showing it would move the picker to another
    // group.
    const typeSteelTech copy = defTech[g];
    UpdateSteelUI(&copy);
}

void steelSettingsDialog::on_saveButton_clicked()
{
    if (!m_services.permission(cExpertAccess::RightChannels))
        return;
    // All refusals come before the first change, so a refused save leaves records, file and PC
    // untouched. Limits of 1200 and 1500 span 300 and are refused; 1100 and 1700 span 600 and
    // pass.
    if (!cSteelTechRules::spanAccepted(ui->steel_LPtl->value(), ui->steel_LPth->value())) {
        m_services.refusal(QStringLiteral("Ошибка!"),
            QStringLiteral("Разница между верхним и нижним пределами измерения не может быть "
                           "установлена менее 400 гр.С и более 800 гр.С"));
        return;
    }
    const int g = ui->groupTech->currentIndex();
    if (g < 0 || g >= steelTechCount)
        return;
    m_movie.start();
    ui->load->show();
    // The running timer is what isClosing() reports, so the exit button is dead from here on.
    m_closeTimer.start(closeDelayMs);

    QJsonObject message;
    {
        // Record, relays, module configuration and the packed JSON share one lock, so the PC is
        // told exactly the state that was stored.
        cRankedLocker lock(&mListSteel);
        if (m_input >= listSteel.size())
            return;
        cSteel* input = listSteel.at(m_input);
        typeSteelTech& t = steelTech[g];
        // The input points at the shared group record instead of holding a copy. Other inputs of
        // this group therefore see the new values too, and steelTech must not move in memory.
        input->technology = &t;
        setSteelTechName(t, cSteelTechRules::storedName(ui->groupName->text()));
        t.TermoCouple
            = quint8(cSteelTechRules::thermocoupleCode(ui->typeTermoCouple->currentIndex()));
        for (const cSteelTechRules::NumberField& f : cSteelTechRules::numberFields)
            t.*f.field = float(numberBox(this, f)->value());
        if (ui->steel_COH->currentIndex() >= 0)
            t.SensorActivity = ui->steel_COH->currentIndex();
        const QList<QComboBox*> pickers = relayPickers();
        for (int k = 0; k < pickers.size(); ++k) {
            const QVariant relay = pickers.at(k)->currentData();
            // A picker without a selection has no data and stores -1, the same as "НЕ ВЫБРАНО".
            input->relays[k] = qint8(relay.isValid() ? relay.toInt() : -1);
        }
        // Only this input's module is sent the change, also when others share the group.
        input->sendSteelConfig();
        message
            = QJsonObject { { QStringLiteral("Steel"), cSteelRecords::packSteelSettings(m_input) },
                  { QStringLiteral("Tech"), cSteelRecords::packSteelTechnologies(g) } };
    }
    // The file is written after the lock is released, so a slow disk does not hold up other users
    // of mListSteel. A failure is only logged: the new values are already in force and the PC
    // still gets its message.
    const QString path = settingsPath();
    if (m_services.writeSettings(path) != 0)
        m_services.log(QStringLiteral("Ошибка записи в файл настроек ") + path, cLogger::KindError,
            cLogger::CategoryFailure);
    // sendToPc takes a non-const reference and so needs a named array.
    QByteArray bytes = cPcLinkCodec::message("SteelSettings", qint32(m_input),
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    m_services.sendToPc(bytes);
}

void steelSettingsDialog::on_exitButton_clicked()
{
    if (!isClosing())
        close();
}

// The class name is compared exactly, so classes derived from QLineEdit are left out. A line edit
// whose parent is a spin box is a number, any other one a name. The text is used right after
// editField(), which relies on that call returning once typing is over. The release is then still
// passed on to the field.
bool steelSettingsDialog::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && qstrcmp(obj->metaObject()->className(), "QLineEdit") == 0
        && obj->property("enabled").toString() == QLatin1String("true")) {
        auto* field = static_cast<QLineEdit*>(obj);
        if (qobject_cast<QDoubleSpinBox*>(field->parent())) {
            keyboard::editField(field, this);
            takeNumber(field);
        } else {
            keyboard::editField(field, this);
            // Cuts the name to the permitted number of characters.
            field->setText(field->text().left(cSteelTechRules::nameCharacters));
        }
    }
    return QDialog::eventFilter(obj, event);
}

void steelSettingsDialog::takeNumber(QLineEdit* field)
{
    auto* box = qobject_cast<QDoubleSpinBox*>(field->parent());
    if (!box)
        return;
    // The keyboard types "."; the panel's Russian locale writes ",".
    QString text = field->text().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // The C locale expects the point that the line above has put in place of a comma, whatever the
    // panel's language.
    const double v = QLocale::c().toDouble(text, &ok);
    const int dot = text.indexOf(QLatin1Char('.'));
    // Counts the digits after the point: "12.55" has length 5 and its point at 2, so 5 - 2 - 1 =
    // 2. A box with one decimal refuses that, where setValue() alone would quietly round it;
    // "12,5" gives 1 and is taken.
    const int decimals = dot < 0 ? 0 : text.size() - dot - 1;
    if (ok && v >= box->minimum() && v <= box->maximum() && decimals <= box->decimals())
        box->setValue(v);
    // Written back in both cases: a refused entry turns into the old value again, and an accepted
    // one gets the box's own decimals and separator.
    field->setText(box->locale().toString(box->value(), 'f', box->decimals()));
}
