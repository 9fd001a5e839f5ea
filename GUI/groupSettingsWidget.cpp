/*
 * Edits one channel group on a settings page: its state, its name and a channel with an optional
 * counter for each place. The constructor copies the group into the controls, and nothing goes
 * back to listGroup before save(). The group is remembered by its serial, and currentPosition()
 * looks it up again before each show, save or delete, since its position may have changed. Both
 * saving and deleting change listGroup first, then inform the PC, then write the options file.
 */
#include "GUI/groupSettingsWidget.h"

#include "Access/checkPermission.h"
#include "Channels/cChannelLists.h"
#include "Channels/cChannelNumbering.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/GroupChannels.h"
#include "Core/cLogger.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Grafika/Models/cChannelPlace.h"
#include "Settings/cAppOptionsFile.h"
#include "ui_groupSettingsWidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QScroller>
#include <QTimer>

namespace {

QFont pageFont()
{
    return QFont(QStringLiteral("Open Sans"), 14);
}

} // namespace

groupSettingsWidget::groupSettingsWidget(int n, QWidget* parent)
    : cSettingsPage(parent)
    , ui(new Ui::groupSettingsWidget)
    , m_position(n - 1)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("groupSettingsWidget"));
    // value() gives null for a number outside the list; the page is then built with empty rows and
    // m_serial stays 0.
    const GroupChannels* group = listGroup.value(m_position, nullptr);
    if (group) {
        m_serial = group->serial();
        ui->comboGroupState->setCurrentIndex(group->enabled ? 1 : 0);
        ui->nameGroup->setText(group->name);
    }
    watchTextField(ui->nameGroup);
    buildRows(group);
    QScroller::grabGesture(ui->scrollArea->viewport(), QScroller::LeftMouseButtonGesture);
}

groupSettingsWidget::~groupSettingsWidget() = default;

QString groupSettingsWidget::goneText()
{
    return QStringLiteral("Группа удалена с компьютера, пока была открыта её страница.\n"
                          "Изменения не сохранены.");
}

// Makes one row per place, and the index in the two lists is the place number. The "false" passed
// here, for the selection and for decoding must stay the same in all of them, so that a combo
// index leads back to the channel it was made from.
void groupSettingsWidget::buildRows(const GroupChannels* group)
{
    const QStringList items = cChannelNumbering::formChannelsList(systemOptions, false);
    auto* grid = new QGridLayout(ui->scrollAreaWidgetContents);
    grid->setContentsMargins(0, 0, 10, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    const QList<QColor> palette = systemOptions.channelColors;
    for (int k = 0; k < GroupChannels::placeCount; ++k) {
        const QPair<InputTypes, int> place
            = group ? group->channels.value(k, qMakePair(TypeNone, -1)) : qMakePair(TypeNone, -1);

        auto* label = new QLabel(
            QStringLiteral("КАНАЛ ") + QString::number(k + 1), ui->scrollAreaWidgetContents);
        label->setFixedHeight(40);
        label->setFont(pageFont());

        auto* combo = new MyComboBox(ui->scrollAreaWidgetContents);
        combo->setMinimumHeight(40);
        combo->setFont(pageFont());
        combo->setStyleSheet(cChannelPlace::colourSheet(palette.value(k, QColor(43, 62, 76))));
        combo->addItems(items);
        combo->setCurrentIndex(systemOptions.getComboIndexFromChannelIndex(place, false));
        // Only after the selection: building the page does not run the rule.
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &groupSettingsWidget::updateFrameVisibles);
        listComboChannels.append(combo);

        auto* counter = new QCheckBox(QStringLiteral("СЧЁТЧИК"), ui->scrollAreaWidgetContents);
        counter->setMaximumWidth(150);
        counter->setMinimumHeight(40);
        counter->setFont(pageFont());
        counter->setChecked(place.first == TypeCounter);
        listCheckBoxCounters.append(counter);

        grid->addWidget(label, k, 0);
        grid->addWidget(combo, k, 1);
        grid->addWidget(counter, k, 2);
        // A counter place shows its box even while that counter is off.
        counter->setVisible(place.first == TypeCounter || cChannelPlace::offersCounter(place));
    }
}

// Decodes each row's current selection again, whichever combo changed. Only the visibility
// changes; the tick is kept and save() still reads it.
void groupSettingsWidget::updateFrameVisibles()
{
    for (int k = 0; k < listComboChannels.size(); ++k) {
        const QPair<InputTypes, int> decoded = systemOptions.getChannelIdentifierFromChannelList(
            listComboChannels.at(k)->currentIndex(), false);
        listCheckBoxCounters.at(k)->setVisible(cChannelPlace::offersCounter(decoded));
    }
}

// Gives -1 for serial 0, which means no group, and for a serial no longer in the list. Positions
// are not cached, because removing group 2 moves group 3 to position 2.
int groupSettingsWidget::currentPosition() const
{
    if (m_serial == 0)
        return -1;
    for (int q = 0; q < listGroup.size(); ++q) {
        if (listGroup.at(q) && listGroup.at(q)->serial() == m_serial)
            return q;
    }
    return -1;
}

void groupSettingsWidget::setVisible(bool visible)
{
    // The base class is not told to show the page in this case; hiding always passes through.
    if (visible && currentPosition() < 0) {
        // A number whose group is not (or no longer) there: say so and leave.
        if (!m_goneShown) {
            m_goneShown = true;
            // Put off until the event loop runs, so that the message box and back() do not run
            // inside the caller's show. With the page as context, the call is dropped if the page
            // is deleted first. m_goneShown keeps repeated shows from queuing a second box.
            QTimer::singleShot(0, this, [this] {
                showInformation(QStringLiteral("Внимание!"), goneText());
                emit back();
            });
        }
        return;
    }
    cSettingsPage::setVisible(visible);
}

void groupSettingsWidget::on_bApplayGroup_clicked()
{
    // A refusal leaves the page open with its edits.
    if (!checkPermission(cExpertAccess::RightDisplay))
        return;
    save();
    emit back();
}

// Writes the controls into the group wherever it stands now. If it is gone, the message is shown
// and neither the PC nor the file gets anything.
void groupSettingsWidget::save()
{
    const int p = currentPosition();
    if (p < 0) {
        showInformation(QStringLiteral("Внимание!"), goneText());
        return;
    }
    GroupChannels* group = listGroup.at(p);
    // Index 0 of the state box is "off", matching the index set in the constructor.
    group->enabled = ui->comboGroupState->currentIndex() != 0;
    group->name = ui->nameGroup->text();
    for (int k = 0; k < GroupChannels::placeCount && k < listComboChannels.size(); ++k) {
        const QPair<InputTypes, int> decoded = systemOptions.getChannelIdentifierFromChannelList(
            listComboChannels.at(k)->currentIndex(), false);
        // A hidden box still counts.
        group->channels[k]
            = cChannelPlace::stored(decoded, listCheckBoxCounters.at(k)->isChecked());
    }
    sendToPc(cMenuMessages::groupSettings(p, *group));
    reportWrite(cAppOptionsFile::write(cAppOptionsFile::path()),
        QStringLiteral("Ошибка записи в файл настроек приложения"));
}

void groupSettingsWidget::on_bDelGroup_clicked()
{
    if (!checkPermission(cExpertAccess::RightDisplay))
        return;
    const int p = currentPosition();
    if (p < 0) {
        showInformation(QStringLiteral("Внимание!"), goneText());
        emit back();
        return;
    }
    // The pointer stays usable after removeAt(), which takes only the entry out of the list. The
    // name is logged before the record is handed to retireRecords().
    GroupChannels* group = listGroup.at(p);
    if (myLogger)
        myLogger->addMess(QStringLiteral("Группа ") + group->name + QLatin1Char('(')
                + QString::number(p) + QStringLiteral(") удалена"),
            2, 3);
    listGroup.removeAt(p);
    // The views may still hold it until they are rebuilt.
    cChannelLists::retireRecords(QList<GroupChannels*> { group });
    // From now on currentPosition() gives -1, so a later save or delete on this page cannot hit
    // another group. The PC is still sent p, the position the group had before its removal.
    m_serial = 0;
    sendToPc(cMenuMessages::deleteGroup(p));
    reportWrite(cAppOptionsFile::write(cAppOptionsFile::path()),
        QStringLiteral("Ошибка записи в файл настроек приложения"));
    emit back();
}

void groupSettingsWidget::on_bBackGroupSetting_clicked()
{
    emit back();
}
