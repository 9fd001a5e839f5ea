/*
 * Fills the menu's list containers with numbered buttons made from the shared object lists and
 * turns a click on one into a dialog or a request for another page. A click's number runs through
 * an opener, which checks it against the current list before a dialog is made and steps it down to
 * an index. Lists guarded here are read under their own ranked lock, and the dialogs run after
 * that lock is released. Adding an object follows one path: permission, change of the list,
 * message, options file, rebuilt page. The relay page works in two steps instead, joined by
 * m_selectedRelay: opening stores the choice and applying reads it back.
 */
#include "GUI/cMenuListPages.h"

#include "Access/cExpertAccess.h"
#include "Access/checkPermission.h"
#include "Channels/Ustavka.h"
#include "Channels/cChannelLists.h"
#include "Channels/cListChanges.h"
#include "Channels/cParrentChannel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/GroupChannels.h"
#include "Core/Mnemoschema.h"
#include "Core/cLogger.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Core/typeSteelTech.h"
#include "Drivers/cClockTimer.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/dMenu.h"
#include "Grafika/wButtonStyled.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cChannelsSettingsFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>

#include <memory>

namespace {

// A list button's caption: the prefix and number, then " | " and the name
// when there is one.
QString listCaption(const QString& prefix, int number, const QString& name)
{
    // The prefix brings its own trailing space, so "ГРУППА ", 3 and "A" give "ГРУППА 3 | A".
    // groupOfSender() reads the number back from this form, so a change to the spacing here must
    // be made there too.
    QString text = prefix + QString::number(number);
    if (!name.isEmpty())
        text += QStringLiteral(" | ") + name;
    return text;
}

// The option is copied under its lock, and the lock is gone on return, before the callers go on to
// checkPermission().
bool channelSettingsLocked()
{
    cRankedLocker lock(&mSysOpt);
    return systemOptions.ChannelSettingsLock;
}

} // namespace

cMenuListPages::cMenuListPages(const Widgets& widgets, QWidget* menu)
    : QObject()
    , m_widgets(widgets)
    , m_menu(menu)
{
}

// Appends one button at the end of the container's layout, so the order of calls is the order on
// the page. The number is kept as the button's id; it need not match the one in the caption, and
// on page 28 it does not.
wButtonStyled* cMenuListPages::addListButton(QWidget* container, int number, const QString& caption)
{
    auto* button = new wButtonStyled(container);
    button->id = number;
    button->setText(caption);
    button->setMinimumSize(0, 70);
    button->setColorText(QColor(255, 255, 255));
    button->setColorBg(QColor(43, 62, 76));
    button->setAlignLeft();
    container->layout()->addWidget(button);
    return button;
}

// Ends a list with an expanding spacer that takes up the free height, so the buttons stay together
// at the top. It has to be called after the last button, since whatever is added later would land
// below the spacer.
void cMenuListPages::closeList(QWidget* container)
{
    container->layout()->addItem(
        new QSpacerItem(20, 169, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

// Shared builder for the channel lists; the opener is passed as a member pointer, so the kinds
// differ only in prefix, filter and slot.
void cMenuListPages::buildChannelList(QWidget* container, int kind, const QString& prefix,
    bool enabledOnly, void (cMenuListPages::*opener)(int))
{
    dMenu::clearLayout(container->layout(), true);
    QList<QPair<bool, QString>> rows;
    // The walk only copies the flag and the name of each channel; the widgets are made after it
    // has ended.
    cChannelLists::forEachChannel(InputTypes(kind), [&](int, cParrentChannel& channel) {
        rows << qMakePair(bool(channel.enabled), channel.name);
    });
    for (int p = 0; p < rows.size(); ++p) {
        // A disabled channel is passed over but p still moves on. With channels 1 and 3 enabled
        // and 2 disabled the buttons read 1 and 3, and number 3 still leads to index 2.
        if (enabledOnly && !rows.at(p).first)
            continue;
        // qOverload picks the clicked signal with an int argument, which the openers take as n.
        connect(addListButton(container, p + 1, listCaption(prefix, p + 1, rows.at(p).second)),
            qOverload<int>(&wButtonStyled::clicked), this, opener);
    }
    closeList(container);
}

void cMenuListPages::reinitChannelButtons()
{
    buildChannelList(m_widgets.channels, TypeAnalog, QStringLiteral("КАНАЛ "), true,
        &cMenuListPages::openAnalogInChannelSettings);
}

void cMenuListPages::reinitFreqButtons()
{
    buildChannelList(m_widgets.freq, TypeFreq, QStringLiteral("КАНАЛ "), true,
        &cMenuListPages::openFreqSettings);
}

void cMenuListPages::reinitAnalogOutButtons()
{
    buildChannelList(m_widgets.analogOut, TypeAnalogOut, QStringLiteral("КАНАЛ "), true,
        &cMenuListPages::openAnalogOutSettings);
}

void cMenuListPages::reinitMathButtons()
{
    // Maths channels are listed whether enabled or not, so a disabled one can still be opened from
    // here.
    buildChannelList(m_widgets.math, TypeMath, QStringLiteral("МАТКАНАЛ "), false,
        &cMenuListPages::openMathChannelSettings);
}

void cMenuListPages::reinitModbusButtons()
{
    buildChannelList(m_widgets.modbus, TypeModbus, QStringLiteral("КАНАЛ "), false,
        &cMenuListPages::openModbusChannelSettings);
}

void cMenuListPages::reinitUstavkaButtons()
{
    QWidget* container = m_widgets.setpoints;
    dMenu::clearLayout(container->layout(), true);
    QStringList names;
    {
        // Names are copied inside this block so that the lock is not held while widgets are built.
        // A null entry gives an empty name rather than being dropped, which keeps the later
        // numbers in step with the list.
        cRankedLocker lock(&mListUstvok);
        for (Ustavka* u : qAsConst(listUstavok))
            names << (u ? u->name : QString());
    }
    for (int p = 0; p < names.size(); ++p)
        connect(addListButton(
                    container, p + 1, listCaption(QStringLiteral("УСТАВКА "), p + 1, names.at(p))),
            qOverload<int>(&wButtonStyled::clicked), this, &cMenuListPages::openUstavkaSettings);
    closeList(container);
}

void cMenuListPages::reinitGroupButtons()
{
    QWidget* container = m_widgets.groups;
    dMenu::clearLayout(container->layout(), true);
    // The copy fixes the number and order of groups for this loop, while the groups themselves
    // stay shared. A null group still gets a button, without a name.
    const QList<GroupChannels*> groups = listGroup;
    for (int p = 0; p < groups.size(); ++p) {
        const QString name = groups.at(p) ? groups.at(p)->name : QString();
        connect(
            addListButton(container, p + 1, listCaption(QStringLiteral("ГРУППА "), p + 1, name)),
            qOverload<int>(&wButtonStyled::clicked), this,
            &cMenuListPages::openGroupSettingsWidget);
    }
    closeList(container);
    container->repaint();
}

void cMenuListPages::updateMnemoSchems()
{
    QWidget* container = m_widgets.diagrams;
    dMenu::clearLayout(container->layout(), true);
    // Held to the end of the function, because names are read through the list's own pointers
    // while the buttons are made.
    cRankedLocker lock(&mListMnemoChemas);
    for (int p = 0; p < listMnemoChemas.size(); ++p) {
        const Mnemoschema* diagram = listMnemoChemas.at(p);
        if (!diagram)
            continue;
        // The separator stands even without a name.
        connect(addListButton(container, p + 1,
                    QStringLiteral("МНЕМОСХЕМА ") + QString::number(p + 1) + QStringLiteral(" | ")
                        + diagram->name),
            qOverload<int>(&wButtonStyled::clicked), this, &cMenuListPages::slotOpenMnemoSettings);
    }
    closeList(container);
}

void cMenuListPages::reinitRelayButtons()
{
    QWidget* container = m_widgets.relays;
    dMenu::clearLayout(container->layout(), true);
    cRankedLocker lock(&mListRelay);
    for (int p = 0; p < listRelays.size(); ++p) {
        if (!listRelays.at(p) || !listRelays.at(p)->enable)
            continue;
        connect(addListButton(container, p + 1, QStringLiteral("ВЫХОД ") + QString::number(p + 1)),
            qOverload<int>(&wButtonStyled::clicked), this, &cMenuListPages::openRelaySettings);
    }
    closeList(container);
}

void cMenuListPages::reinitSteelButtons()
{
    QWidget* container = m_widgets.steel;
    dMenu::clearLayout(container->layout(), true);
    // Only the list of pointers is copied; the inputs remain the shared objects, so the technology
    // is read under the lock further down.
    const QList<cSteel*> inputs = listSteel;
    for (int p = 0; p < inputs.size(); ++p) {
        cSteel* steel = inputs.at(p);
        if (!steel || !steel->IsEnable())
            continue;
        QString tech;
        {
            cRankedLocker lock(&mListSteel);
            if (steel->technology)
                tech = steelTechName(*steel->technology);
        }
        connect(addListButton(
                    container, p + 1, listCaption(QStringLiteral("ВХОДНАЯ ГРУППА "), p + 1, tech)),
            qOverload<int>(&wButtonStyled::clicked), this, &cMenuListPages::openSteelSettings);
    }
    closeList(container);
}

// Offers a group only when its channels can be edited through one dialog: the first channel
// decides the kind and the rest must agree with it. Empty groups are left out, as they have no
// first channel.
void cMenuListPages::buildGroupSettingsList()
{
    QWidget* container = m_widgets.groupSettings;
    dMenu::clearLayout(container->layout(), true);
    const QList<GroupChannels*> groups = listGroup;
    for (int b = 1; b <= groups.size(); ++b) {
        const GroupChannels* group = groups.at(b - 1);
        if (!group || group->channels.isEmpty())
            continue;
        const InputTypes d = group->channels.first().first;
        const int c = group->channels.first().second;
        bool mixed = false;
        for (int place = 1; place < group->channels.size(); ++place) {
            const InputTypes k = group->channels.at(place).first;
            // Empty places do not count against a group: analog, none, analog is accepted, while
            // analog, frequency is mixed.
            mixed = mixed || (k != TypeNone && k != d);
        }
        if (mixed || (d != TypeAnalog && d != TypeFreq && d != TypeAnalogOut))
            continue;
        // The button's number is the first channel's, while the caption carries the group's. If
        // group 3 starts with the analog input at index 4, the button has number 5 and reads
        // "ГРУППА 3": the opener then makes the dialog for index 4, and groupOfSender() supplies
        // group index 2.
        wButtonStyled* button = addListButton(
            container, c + 1, listCaption(QStringLiteral("ГРУППА "), b, group->name));
        if (d == TypeAnalog)
            connect(button, qOverload<int>(&wButtonStyled::clicked), this,
                &cMenuListPages::openAnalogInChannelSettings);
        else if (d == TypeAnalogOut)
            connect(button, qOverload<int>(&wButtonStyled::clicked), this,
                &cMenuListPages::openAnalogOutSettings);
        else
            connect(button, qOverload<int>(&wButtonStyled::clicked), this,
                &cMenuListPages::openFreqSettings);
    }
    closeList(container);
}

// Openers.

int cMenuListPages::groupOfSender() const
{
    // Only the buttons of page 28 carry a group, and only quality control
    // edits a whole group.
    if (expertAccess->panelLogin().second != cExpertAccess::levelQuality)
        return -1;
    // sender() is set only while a slot runs from a signal, so an opener called directly gets null
    // here and hence no group.
    const auto* button = qobject_cast<const QAbstractButton*>(sender());
    if (!button || !button->text().startsWith(QStringLiteral("ГРУППА")))
        return -1;
    bool ok = false;
    // "ГРУППА 3 | A" split at spaces has "3" at place 1, which gives index 2. value() yields an
    // empty string when there is no such place, so the conversion fails and -1 is returned.
    const int number = button->text().split(QLatin1Char(' ')).value(1).toInt(&ok);
    return ok ? number - 1 : -1;
}

// Common path of the channel openers. n is valid from 1 to listSize, and anything else is ignored
// without a dialog.
void cMenuListPages::openChannelDialog(int kind, int n, int listSize, bool withGroup)
{
    if (n <= 0 || n > listSize)
        return;
    // Must be read before the dialog runs, while the clicked button is still the sender. Kinds
    // opened with withGroup false get -1, meaning no group.
    const int group = withGroup ? groupOfSender() : -1;
    // The smart pointer deletes the dialog when this function returns, after exec() has ended.
    std::unique_ptr<QDialog> dialog(
        cChannelDialogs::make(kind, n - 1, QApplication::activeWindow(), group));
    if (!dialog)
        return;
    dialog->exec();
    // The list may have lost or gained entries: rebuilt after this click.
    if (kind == TypeMath)
        cClockTimer::singleShot(10, this, [this] { reinitMathButtons(); });
    else if (kind == TypeModbus)
        cClockTimer::singleShot(10, this, [this] { reinitModbusButtons(); });
}

void cMenuListPages::openAnalogInChannelSettings(int n)
{
    openChannelDialog(TypeAnalog, n, cChannelLists::channelCount(TypeAnalog), true);
}

void cMenuListPages::openFreqSettings(int n)
{
    openChannelDialog(TypeFreq, n, cChannelLists::channelCount(TypeFreq), true);
}

void cMenuListPages::openAnalogOutSettings(int n)
{
    openChannelDialog(TypeAnalogOut, n, cChannelLists::channelCount(TypeAnalogOut), true);
}

void cMenuListPages::openMathChannelSettings(int n)
{
    openChannelDialog(TypeMath, n, cChannelLists::channelCount(TypeMath), false);
}

void cMenuListPages::openModbusChannelSettings(int n)
{
    openChannelDialog(TypeModbus, n, cChannelLists::channelCount(TypeModbus), false);
}

void cMenuListPages::openUstavkaSettings(int n)
{
    // The count is taken in its own block so the lock is released before the modal dialog, which
    // can stay open for long.
    int count = 0;
    {
        cRankedLocker lock(&mListUstvok);
        count = listUstavok.size();
    }
    if (n <= 0 || n > count)
        return;
    std::unique_ptr<QDialog> dialog(cChannelDialogs::makeSetpoint(n - 1, m_menu));
    if (!dialog)
        return;
    dialog->exec();
    // The rebuild is queued however the dialog was closed, as its result is not looked at.
    cClockTimer::singleShot(10, this, [this] { reinitUstavkaButtons(); });
}

void cMenuListPages::openSteelSettings(int n)
{
    if (n < 1 || n > listSteel.size())
        return;
    std::unique_ptr<QDialog> dialog(
        cChannelDialogs::makeSteel(n - 1, QApplication::activeWindow()));
    if (dialog)
        dialog->exec();
    // Its password prompt may have logged another user in.
    emit accessMayHaveChanged();
}

// Stores the choice for applyRelaySettings() and shows the current type. A number of 1 or more
// selects one relay; -1 becomes -2, which means all relays but counts only at the quality level.
// At other levels -2 fails the range check and no page opens.
void cMenuListPages::openRelaySettings(int n)
{
    m_selectedRelay = n - 1;
    const bool all
        = m_selectedRelay == -2 && expertAccess->panelLogin().second == cExpertAccess::levelQuality;
    int inverse = 0;
    {
        cRankedLocker lock(&mListRelay);
        if (all) {
            if (listRelays.isEmpty())
                return;
            // One box has to stand for all relays, so it starts from the first one's setting, even
            // if others differ.
            inverse = listRelays.first()->inverse ? 1 : 0;
        } else {
            if (m_selectedRelay < 0 || m_selectedRelay >= listRelays.size())
                return;
            inverse = listRelays.at(m_selectedRelay)->inverse ? 1 : 0;
        }
    }
    // Index 0 stands for not inverted and 1 for inverted; applyRelaySettings() reads the box back
    // the same way.
    m_widgets.relayType->setCurrentIndex(inverse);
    emit pageRequested(dMenu::PageRelaySettings,
        all ? QStringLiteral("ВЫХОДЫ") : QStringLiteral("ВЫХОД ") + QString::number(n));
}

void cMenuListPages::allDigitalOutputs()
{
    openRelaySettings(-1);
}

// Writes the chosen type to the relay or relays picked by openRelaySettings(), then saves the
// channel settings. Permission is asked for only when the channel settings are locked.
void cMenuListPages::applyRelaySettings()
{
    if (channelSettingsLocked() && !checkPermission(cExpertAccess::RightChannels))
        return;
    const bool inverse = m_widgets.relayType->currentIndex() != 0;
    // The level is read again, not remembered from opening. If it is no longer quality, -2 falls
    // through to the range check and nothing is changed or saved.
    const bool all
        = m_selectedRelay == -2 && expertAccess->panelLogin().second == cExpertAccess::levelQuality;
    {
        cRankedLocker lock(&mListRelay);
        if (all) {
            for (cRelay* relay : qAsConst(listRelays))
                relay->inverse = inverse;
        } else {
            // The stored index is checked again under the lock, as it is kept even when
            // openRelaySettings() refused it, and the list may have changed length since.
            if (m_selectedRelay < 0 || m_selectedRelay >= listRelays.size())
                return;
            listRelays.at(m_selectedRelay)->inverse = inverse;
            cMenuMessages::send(cMenuMessages::relaySettings(m_selectedRelay, inverse));
        }
    }
    // Reached only after a change was made, and after the lock is released, so the file is not
    // written while relays are held. A nonzero result means failure and is logged if there is a
    // logger.
    const QString path = QStringLiteral("./options.txt");
    if (cChannelsSettingsFile::write(path) != 0 && myLogger)
        myLogger->addMess(QStringLiteral("Ошибка записи в файл настроек") + path,
            cLogger::KindError, cLogger::CategoryFailure);
}

// The page belongs to the menu, so only its object name, title and number go out; n stays 1-based.
void cMenuListPages::openGroupSettingsWidget(int n)
{
    emit hostRequested(
        QStringLiteral("groupSettingsWidget"), QStringLiteral("ГРУППА ") + QString::number(n), n);
}

void cMenuListPages::slotOpenMnemoSettings(int n)
{
    int count = 0;
    {
        cRankedLocker lock(&mListMnemoChemas);
        count = listMnemoChemas.size();
    }
    if (n < 1 || n > count)
        return;
    emit hostRequested(
        QStringLiteral("mnemoSettings"), QStringLiteral("МНЕМОСХЕМА ") + QString::number(n), n);
}

// Adds.

void cMenuListPages::writeAppOptions(bool withPath)
{
    const QString path = cAppOptionsFile::path();
    if (cAppOptionsFile::write(path) != 0 && myLogger)
        myLogger->addMess(QStringLiteral("Ошибка записи в файл настроек приложения")
                + (withPath ? path : QString()),
            cLogger::KindError, cLogger::CategoryFailure);
}

void cMenuListPages::scrollToEnd(QScrollArea* area)
{
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
}

void cMenuListPages::addSetpoint()
{
    // The order matters: the short circuit leaves the list alone when permission is refused, and
    // when the add itself fails nothing is sent, saved or rebuilt.
    if (!checkPermission(cExpertAccess::RightSetpoints) || !cListChanges::addSetpoint())
        return;
    cMenuMessages::send(cMenuMessages::addUstavka());
    writeAppOptions(true);
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Добавлена уставка"), cLogger::KindSetpoint,
            cLogger::CategoryService);
    reinitUstavkaButtons();
    scrollToEnd(m_widgets.setpointsArea);
}

void cMenuListPages::addMath()
{
    if (!checkPermission(cExpertAccess::RightChannels) || !cListChanges::addChannel(TypeMath))
        return;
    cMenuMessages::send(cMenuMessages::addChannel(TypeMath));
    writeAppOptions(true);
    reinitMathButtons();
    scrollToEnd(m_widgets.mathArea);
}

void cMenuListPages::addModbusChannel()
{
    // Unlike addMath(), permission is needed only while channel settings are locked. With the lock
    // off, the first part is false without a prompt and the channel is added at once.
    if ((channelSettingsLocked() && !checkPermission(cExpertAccess::RightChannels))
        || !cListChanges::addChannel(TypeModbus))
        return;
    cMenuMessages::send(cMenuMessages::addChannel(TypeModbus));
    writeAppOptions(true);
    reinitModbusButtons();
    scrollToEnd(m_widgets.modbusArea);
}

void cMenuListPages::addGroup()
{
    if (!checkPermission(cExpertAccess::RightDisplay) || !cListChanges::addGroup())
        return;
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Добавлена группа"), cLogger::KindInfo,
            cLogger::CategoryStructure);
    writeAppOptions(false);
    cMenuMessages::send(cMenuMessages::addGroup());
    reinitGroupButtons();
}

void cMenuListPages::addDiagram()
{
    if (!checkPermission(cExpertAccess::RightDisplay) || !cListChanges::addDiagram())
        return;
    writeAppOptions(false);
    if (myLogger)
        myLogger->addMess(QStringLiteral("Меню > Добалена мнемосхема"), cLogger::KindInfo,
            cLogger::CategoryStructure);
    cMenuMessages::send(cMenuMessages::addMnemo());
    updateMnemoSchems();
    scrollToEnd(m_widgets.diagramsArea);
}

// Bulk mode.

void cMenuListPages::openBulkDialog(int kind)
{
    std::unique_ptr<QDialog> dialog(
        cChannelDialogs::make(kind, -2, QApplication::activeWindow(), -1));
    if (dialog)
        dialog->exec();
}

void cMenuListPages::allAnalogInputs()
{
    openBulkDialog(TypeAnalog);
}

void cMenuListPages::allDigitalInputs()
{
    openBulkDialog(TypeFreq);
}

void cMenuListPages::allAnalogOutputs()
{
    openBulkDialog(TypeAnalogOut);
}
