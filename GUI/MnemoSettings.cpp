/*
 * Edits one diagram in the working copy m_work and writes it back to the shared list only on
 * apply. The row widgets carry their element number in the object name, and the slots use it to
 * change the matching entry of m_work. Steps that may need the picture from the stick are passed
 * as a continuation: imageCopy() keeps it in m_afterCopy and copyFinished() runs it, whatever the
 * result. The live diagram is looked up by m_serial each time it is needed, because the list can
 * change while the page is open.
 */
#include "GUI/MnemoSettings.h"
#include "Core/cLogCategories.h"

#include "Access/checkPermission.h"
#include "Channels/Ustavka.h"
#include "Channels/cChannelLists.h"
#include "Channels/cChannelNumbering.h"
#include "Core/cLogger.h"
#include "Core/cRankedMutex.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/cBoardProfile.h"
#include "Drivers/cPlatformPaths.h"
#include "GUI/dMenu.h"
#include "GUI/mnemoElementSettingsDialog.h"
#include "Grafika/Models/cChannelPlace.h"
#include "Grafika/guiFunctions.h"
#include "Settings/cAppOptionsFile.h"
#include "Usb/cMnemoPictureCopy.h"
#include "Usb/cMnemoPictures.h"
#include "Usb/cUsbFlash.h"
#include "ui_MnemoSettings.h"

#include <QButtonGroup>
#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScroller>
#include <QTimer>

namespace {

// The element number of a row control: the whole number after the prefix.
int elementNumber(const QObject* control, const QString& prefix)
{
    // "Channel12" with the prefix "Channel" gives 12. A null sender, another prefix or a tail that
    // is no number gives -1, which the slots reject together with numbers past their lists.
    if (!control)
        return -1;
    const QString name = control->objectName();
    if (!name.startsWith(prefix))
        return -1;
    bool ok = false;
    const int k = name.mid(prefix.size()).toInt(&ok);
    return ok ? k : -1;
}

void logEvent(const QString& text, int kind, int category)
{
    // Without a logger the event is dropped silently.
    if (myLogger)
        myLogger->addMess(text, kind, category);
}

const char* const choiceSheet = "QCheckBox {\nspacing: 10px;\n}\n\nQCheckBox:focus {\noutline: "
                                "none;\n}\nQCheckBox::indicator {\nwidth: 40px;\nheight: "
                                "40px;\n}\n\nQCheckBox::indicator:checked {\nimage: "
                                "url(:/img/Images/checkmark.png);\n}";

} // namespace

MnemoSettings::MnemoSettings(int number, QWidget* parent)
    : cSettingsPage(parent)
    , ui(new Ui::MnemoSettings)
    , m_position(number - 1)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("mnemoSettings"));
    // The form's white ground is the page's own, margins and all: left to
    // the controls, each caption stood as a white box of its text's width.
    setAttribute(Qt::WA_StyledBackground);
    {
        cRankedLocker locker(&mListMnemoChemas);
        // value() gives null for a number outside the list, so m_serial stays 0 and marks the page
        // as having no diagram. The content is copied under the lock, and later edits touch only
        // the copy.
        if (const Mnemoschema* live = listMnemoChemas.value(m_position, nullptr)) {
            m_work = *live;
            m_serial = live->serial();
        }
    }
    // A page without a diagram stops here, so m_copy and m_flash stay null; isCopying() and
    // imageCopy() test m_copy for that reason.
    if (m_serial == 0)
        return;
    m_copy = new cMnemoPictureCopy(this);
    connect(m_copy, &cMnemoPictureCopy::finished, this, &MnemoSettings::copyFinished);
    m_flash = new cUsbFlash(this);
    // Connected before the scan, so that drives announced during it are not missed.
    connect(m_flash, &cUsbFlash::newFlash, this, &MnemoSettings::updateDriversWidgets);
    m_flash->scanUsbFlash();
    QScroller::grabGesture(ui->scrollArea->viewport(), QScroller::LeftMouseButtonGesture);
    ui->nameMnemo->setText(m_work.name);
    ui->fileName->setText(m_work.fileName);
    watchTextField(ui->nameMnemo);
    watchTextField(ui->fileName);
    reinitCombos();
}

MnemoSettings::~MnemoSettings() = default;

QString MnemoSettings::goneText()
{
    return QStringLiteral("Мнемосхема удалена, пока была открыта её страница.\n"
                          "Изменения не сохранены.");
}

QString MnemoSettings::badNameText(const QString& name)
{
    return QStringLiteral("Недопустимое имя файла мнемосхемы: \"%1\".\n"
                          "Имя файла не может быть пустым и содержать символы / \\ ( ) \" ' ; "
                          "{ } и \"..\".")
        .arg(name);
}

bool MnemoSettings::isCopying() const
{
    // The buttons of the page ask this first, so that no second action starts while a copy is
    // under way.
    return m_copy && m_copy->isRunning();
}

Mnemoschema* MnemoSettings::liveEntry(int* position) const
{
    // Serial 0 stands for no diagram and must not be searched for. It is set at construction when
    // the number has no entry, and again after a delete.
    if (m_serial == 0)
        return nullptr;
    cRankedLocker locker(&mListMnemoChemas);
    // Matches by serial, not by the position given at construction: if diagram 1 is deleted
    // elsewhere, the one at index 2 moves to index 1 and is still found. The lock ends with this
    // function, so the returned pointer is not guarded by it afterwards.
    for (int q = 0; q < listMnemoChemas.size(); ++q) {
        Mnemoschema* m = listMnemoChemas.at(q);
        if (m && m->serial() == m_serial) {
            if (position)
                *position = q;
            return m;
        }
    }
    return nullptr;
}

void MnemoSettings::show()
{
    if (!liveEntry()) {
        emit back();
        return;
    }
    cSettingsPage::show();
}

void MnemoSettings::setVisible(bool visible)
{
    // QWidget::show() is not virtual, so a call through a base pointer goes past show() above but
    // still arrives here. Hiding is let through in every case.
    if (visible && !liveEntry()) {
        // Shown by a caller that did not use show(): leave all the same.
        if (!m_goneShown) {
            m_goneShown = true;
            // Emitted from the event loop, so that the caller finishes its own show call before
            // the page asks to be closed; m_goneShown keeps this to one signal.
            QTimer::singleShot(0, this, &MnemoSettings::back);
        }
        return;
    }
    cSettingsPage::setVisible(visible);
}

// ---------------------------------------------------------------------------
// Rows

void MnemoSettings::reinitCombos()
{
    const QFont font(QStringLiteral("Open Sans"), 14);
    // The old row widgets go first, and the two lists that point to them are emptied with them.
    // Entry i of both lists must belong to element i, as the slots index them by element number.
    dMenu::clearLayout(ui->frameChannels->layout(), true);
    m_choiceFrames.clear();
    m_counterButtons.clear();
    auto* channels = static_cast<QGridLayout*>(ui->frameChannels->layout());
    const QStringList items = cChannelNumbering::formChannelsList(systemOptions, false);
    for (int i = 0; i < m_work.channels.size(); ++i) {
        const int index = m_work.channels.at(i);
        const InputTypes kind = m_work.types.value(i, TypeNone);

        auto* label
            = new QLabel(QStringLiteral("Элемент ") + QString::number(i), ui->frameChannels);
        label->setFont(font);
        label->setMinimumHeight(40);
        // Each element takes two grid rows: element 3 has its caption and picker in row 6 and its
        // value/counter choice in row 7.
        channels->addWidget(label, 2 * i, 0);

        auto* combo = new MyComboBox(ui->frameChannels);
        combo->setObjectName(QStringLiteral("Channel") + QString::number(i));
        combo->setFont(font);
        combo->setStyleSheet(QStringLiteral("QComboBox {background-color: rgb(21, 159, 133); "
                                            "color: rgb(255, 255, 255); border-radius: 0px;}"));
        combo->setMinimumHeight(40);
        combo->addItems(items);
        // Set before the signal is connected, so that filling the picker does not run
        // comboChannelIndexChanged() and overwrite m_work; the choice frame of this row does not
        // exist yet either.
        combo->setCurrentIndex(systemOptions.getComboIndexFromChannelIndex(index, kind, false));
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MnemoSettings::comboChannelIndexChanged);
        channels->addWidget(combo, 2 * i, 1);

        auto* frame = new QFrame(ui->frameChannels);
        frame->setFrameShape(QFrame::NoFrame);
        auto* row = new QHBoxLayout(frame);
        row->setSpacing(8);
        row->setContentsMargins(0, 0, 0, 0);
        auto* show = new QLabel(QStringLiteral("ОТОБРАЖАТЬ:"), frame);
        show->setFont(font);
        show->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* value = new QRadioButton(QStringLiteral("ИЗМ. ЗНАЧ."), frame);
        value->setObjectName(QStringLiteral("radioChannel") + QString::number(i));
        auto* counter = new QRadioButton(QStringLiteral("СЧЁТЧИК"), frame);
        counter->setObjectName(QStringLiteral("radioCounter") + QString::number(i));
        auto* group = new QButtonGroup(frame);
        group->setExclusive(true);
        for (QRadioButton* b : { value, counter }) {
            b->setFont(font);
            b->setFixedHeight(40);
            b->setStyleSheet(QString::fromUtf8(choiceSheet));
            group->addButton(b);
            // released comes from the user's press and not from setChecked(), so the initial state
            // below changes nothing in m_work.
            connect(b, &QRadioButton::released, this, &MnemoSettings::radioClicked);
        }
        row->addWidget(show);
        row->addWidget(value);
        row->addWidget(counter);
        value->setChecked(kind == TypeAnalog);
        counter->setChecked(kind == TypeCounter);
        channels->addWidget(frame, 2 * i + 1, 0, 1, 2);
        // A stored counter keeps its choice visible even where offersCounter() says no, so that it
        // can be switched back to the measured value.
        frame->setVisible(
            kind == TypeCounter || cChannelPlace::offersCounter(qMakePair(kind, index)));
        m_choiceFrames.append(frame);
        m_counterButtons.append(counter);
    }

    dMenu::clearLayout(ui->frameUstavki->layout(), true);
    auto* markers = static_cast<QGridLayout*>(ui->frameUstavki->layout());
    // Row 0 means no setpoint, so setpoint n of the list is in row n + 1.
    QStringList setpoints { QStringLiteral("НЕ ВЫБРАНА") };
    {
        cRankedLocker locker(&mListUstvok);
        // A null entry still gets a row, with an empty name; skipping it would shift the rows
        // after it against the list indexes.
        for (const Ustavka* u : qAsConst(listUstavok))
            setpoints << (u ? u->name : QString());
    }
    for (int i = 0; i < m_work.ustavki.size(); ++i) {
        auto* label = new QLabel(QStringLiteral("Уставка ") + QString::number(i), ui->frameUstavki);
        label->setFont(font);
        label->setMinimumHeight(40);
        markers->addWidget(label, i, 0);
        auto* combo = new MyComboBox(ui->frameUstavki);
        combo->setObjectName(QStringLiteral("Ust") + QString::number(i));
        combo->setFont(font);
        combo->setStyleSheet(QStringLiteral("QComboBox {background-color: rgb(44, 61, 77); "
                                            "color: rgb(255, 255, 255); border-radius: 0px;}"));
        combo->setMinimumHeight(40);
        combo->addItems(setpoints);
        // Connected first: a setpoint index past the list gives row -1 and
        // stores -2, which the view reads as none.
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MnemoSettings::comboUstIndexChanged);
        // A stored 4 selects row 5, and the slot then writes 5 - 1 = 4 back, so a valid index is
        // unchanged. A stored -1 selects row 0.
        combo->setCurrentIndex(m_work.ustavki.at(i) + 1);
        markers->addWidget(combo, i, 1);
    }
    // The pickers in the column of the name, file and drive fields above:
    // one caption column, and the fields take what is left.
    const QList<QGridLayout*> grids { ui->gridLayout, channels, markers };
    alignCaptionColumns(grids);
    for (QGridLayout* grid : grids)
        grid->setColumnStretch(1, 1);
}

void MnemoSettings::comboChannelIndexChanged(int index)
{
    // sender() tells which row changed, so this slot works only when called through a signal; a
    // direct call finds no row and returns.
    const int k = elementNumber(sender(), QStringLiteral("Channel"));
    if (k < 0 || k >= m_work.channels.size() || k >= m_choiceFrames.size())
        return;
    const QPair<InputTypes, int> decoded
        = systemOptions.getChannelIdentifierFromChannelList(index, false);
    QFrame* frame = m_choiceFrames.at(k);
    // Must come before the counter test below, which reads the frame's hidden state for the newly
    // picked channel.
    frame->setVisible(cChannelPlace::offersCounter(decoded));
    m_work.channels[k] = decoded.second;
    // isHidden() looks at the frame's own flag, while isVisible() would also be false whenever the
    // page itself is not on screen. A counter button left checked from an earlier channel counts
    // only if the new channel offers the choice.
    const bool counter = !frame->isHidden() && m_counterButtons.at(k)->isChecked();
    m_work.types[k] = cChannelPlace::stored(decoded, counter).first;
}

void MnemoSettings::radioClicked()
{
    const QObject* s = sender();
    if (!s || !s->objectName().startsWith(QLatin1String("radio")))
        return;
    // Both buttons of a row carry the same number, so either prefix leads to element k; the type
    // is then read from the counter button, whichever was released.
    int k = elementNumber(s, QStringLiteral("radioChannel"));
    if (k < 0)
        k = elementNumber(s, QStringLiteral("radioCounter"));
    if (k < 0 || k >= m_work.types.size() || k >= m_choiceFrames.size())
        return;
    const bool counter = !m_choiceFrames.at(k)->isHidden() && m_counterButtons.at(k)->isChecked();
    m_work.types[k] = counter ? TypeCounter : TypeAnalog;
}

void MnemoSettings::comboUstIndexChanged(int index)
{
    const int k = elementNumber(sender(), QStringLiteral("Ust"));
    if (k < 0 || k >= m_work.ustavki.size())
        return;
    // The reverse of the row rule in reinitCombos(): row 0 stores -1, row 5 stores setpoint 4.
    m_work.ustavki[k] = index - 1;
}

// ---------------------------------------------------------------------------
// Drives and the picture copy

void MnemoSettings::updateDriversWidgets()
{
    ui->comboDrives->clear();
    for (const cUsbFlash::Offer& offer : m_flash->offers())
        ui->comboDrives->addItem(offer.label, offer.drive);
    // Selects the last drive offered. With no drives the index is -1, so nothing is selected and
    // imageCopy() goes straight on.
    ui->comboDrives->setCurrentIndex(ui->comboDrives->count() - 1);
}

void MnemoSettings::imageCopy(const std::function<void()>& next)
{
    const QString name = ui->fileName->text();
    const QString board = cMnemoPictures::stickPath(
        cBoardProfile::current(), ui->comboDrives->currentData().toString(), name);
    // With no drive, no usable path or no copy object there is nothing to wait for: next runs at
    // once, before this function returns. Callers must therefore cope with both an immediate and a
    // later call.
    if (ui->comboDrives->count() == 0 || board.isEmpty() || !m_copy) {
        next();
        return;
    }
    qCDebug(lcGui) << board;
    // The name and path are kept as they are at the start, so that the messages in copyFinished()
    // speak of the file that was really requested.
    m_afterCopy = next;
    m_copyName = name;
    m_copyPath = board;
    // No touch reaches the page until the copy has been reported.
    setEnabled(false);
    m_copy->start(cPlatformPaths::resolve(board), name);
}

void MnemoSettings::copyFinished(int result)
{
    // Enabled again before the messages and the continuation, on success and failure alike;
    // otherwise the page would stay dead to touch.
    setEnabled(true);
    switch (result) {
    case cMnemoPictures::Copied:
        logEvent(QStringLiteral("Мнемосхема ") + m_copyName
                + QStringLiteral(", скопирована с внешнего носителя"),
            cLogger::KindInfo, cLogger::CategoryDevice);
        showInformation(QStringLiteral("Сообщение"),
            QStringLiteral("Мнемосхема успешно скопирована\nПуть к файлу: %1").arg(m_copyPath));
        break;
    case cMnemoPictures::Missing:
        showInformation(QStringLiteral("Сообщение"),
            QStringLiteral("Указанная мнемосхема не существует.\r\nПуть к файлу: %1")
                .arg(m_copyPath));
        break;
    default:
        logEvent(QStringLiteral("Ошибка при попытке копирования мнемосхемы с внешнего носителя"),
            cLogger::KindInfo, cLogger::CategoryFailure);
        qCWarning(lcGui) << "Error writing system settings" << m_copyPath << "->"
                         << cMnemoPictures::localPath(m_copyName);
        showInformation(QStringLiteral("Сообщение"),
            QStringLiteral("Ошибка! Пожалуйста, проверьте доступность носителя и файлов "
                           "настроек\nУбедитесь, что формат файловой системы носителя "
                           "соответствует FAT32"));
        break;
    }
    // Taken out of the member before it runs, so that a copy started from within it can store its
    // own continuation. The explicit null is needed because a moved-from std::function has no
    // specified content.
    const std::function<void()> next = std::move(m_afterCopy);
    m_afterCopy = nullptr;
    if (next)
        next();
}

bool MnemoSettings::acceptFileName()
{
    const QString name = ui->fileName->text();
    // Checked before the name is used to build a path, by the editor button and by apply.
    if (cMnemoPictures::isFileName(name))
        return true;
    showInformation(QStringLiteral("Ошибка!"), badNameText(name));
    return false;
}

// ---------------------------------------------------------------------------
// Buttons

void MnemoSettings::on_bElementSettings_clicked()
{
    if (isCopying() || !acceptFileName())
        return;
    // The stick is read only when the device lacks the picture. The editor opens after the copy
    // even if that failed.
    if (!QFileInfo::exists(cMnemoPictures::localPath(ui->fileName->text())))
        imageCopy([this] { openEditor(); });
    else
        openEditor();
}

void MnemoSettings::openEditor()
{
    // The editor works on m_work itself, so it must first get the name now in the field. The rows
    // are rebuilt afterwards because the editor may have changed the elements behind them.
    m_work.fileName = ui->fileName->text();
    runElementEditor(&m_work);
    reinitCombos();
}

void MnemoSettings::runElementEditor(Mnemoschema* diagram)
{
    mnemoElementSettingsDialog editor(diagram, this);
    // exec() returns only when the editor is closed, which lets openEditor() rebuild the rows
    // right after it.
    editor.exec();
}

void MnemoSettings::on_bApplyMnemoSetting_clicked()
{
    if (isCopying() || !checkPermission(cExpertAccess::RightDisplay))
        return;
    if (!acceptFileName())
        return;
    // The page closes through the continuation, since save() may return while the copy is still
    // running.
    save([this] { emit back(); });
}

void MnemoSettings::save(const std::function<void()>& next)
{
    const Mnemoschema* live = liveEntry();
    if (!live) {
        showInformation(QStringLiteral("Внимание!"), goneText());
        next();
        return;
    }
    const QString name = ui->fileName->text();
    // A copy is tried only for a changed name whose picture is not on the device; an unchanged
    // name is stored directly, even if its picture is absent.
    if (name != live->fileName && !QFileInfo::exists(cMnemoPictures::localPath(name))) {
        // Whatever the copy gives, the name is applied.
        imageCopy([this, next] {
            store();
            next();
        });
        return;
    }
    store();
    next();
}

void MnemoSettings::store()
{
    m_work.fileName = ui->fileName->text();
    m_work.name = ui->nameMnemo->text();
    bool stored = false;
    {
        cRankedLocker locker(&mListMnemoChemas);
        for (Mnemoschema* live : qAsConst(listMnemoChemas)) {
            // Searched again by serial, since the diagram may have gone during the copy. Search
            // and assignment share one lock, so the entry cannot leave the list between them.
            if (!live || live->serial() != m_serial)
                continue;
            live->assignContent(m_work);
            stored = true;
            break;
        }
    }
    if (!stored) {
        // Removed while the stick was read.
        showInformation(QStringLiteral("Внимание!"), goneText());
        return;
    }
    // The options file is written after the list's lock has been released, and only when the
    // diagram was found and updated.
    reportWrite(cAppOptionsFile::write(cAppOptionsFile::path()),
        QStringLiteral("Ошибка записи в файл настроек приложения"));
}

void MnemoSettings::on_bDelMnemo_clicked()
{
    if (isCopying() || !checkPermission(cExpertAccess::RightDisplay))
        return;
    int position = -1;
    // The position is asked for now because the one from construction may have shifted; when the
    // diagram is already gone, neither picture nor list is touched.
    if (!liveEntry(&position)) {
        showInformation(QStringLiteral("Внимание!"), goneText());
        emit back();
        return;
    }
    // A refused name (from a file or the PC) removes nothing.
    cMnemoPictures::remove(m_work.fileName);
    QList<Mnemoschema*> removed;
    {
        cRankedLocker locker(&mListMnemoChemas);
        if (position >= 0 && position < listMnemoChemas.size())
            removed.append(listMnemoChemas.takeAt(position));
    }
    // The main view may still hold it until it is rebuilt.
    cChannelLists::retireRecords(removed);
    // From here liveEntry() finds nothing, so the page cannot be shown again for the removed
    // diagram.
    m_serial = 0;
    reportWrite(cAppOptionsFile::write(cAppOptionsFile::path()),
        QStringLiteral("Ошибка записи в файл настроек приложения"));
    emit back();
}

void MnemoSettings::on_bBackMnemoSetting_clicked()
{
    emit back();
}
