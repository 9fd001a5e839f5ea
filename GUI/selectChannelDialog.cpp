/*
 * Lets the user choose four channels, each with an optional counter box, and a relay output for
 * each relay picker. The constructor loads the pickers from the caller's selectedChannels, the
 * slot keeps each counter box in step with its picker, and only on_applyButton_clicked() writes
 * the choices back. Cancelling leaves the object untouched. Without an object the pickers are not
 * filled and exec() returns 0 without showing the dialog.
 */
#include "GUI/selectChannelDialog.h"

#include "Channels/cChannelNumbering.h"
#include "Core/registry.h"
#include "Core/selectedChannels.h"
#include "ui_selectChannelDialog.h"

namespace {

constexpr int relayItems = 48;
constexpr int pickerPlaces = 4;

QString boxSheet(const QColor& c)
{
    return QStringLiteral("QComboBox { background-color: ") + QStringLiteral("rgb(")
        + QString::number(c.red()) + QLatin1Char(',') + QString::number(c.green())
        + QLatin1Char(',') + QString::number(c.blue()) + QLatin1Char(')')
        + QStringLiteral(";color: rgb(255, 255, 255);border-radius: 0px;}");
}

// Places beyond the end of the palette get a fixed dark colour instead of failing.
QColor paletteColour(const QList<QColor>& palette, int i)
{
    return palette.value(i, QColor(43, 62, 76));
}

} // namespace

selectChannelDialog::selectChannelDialog(selectedChannels* channels, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::selectChannelDialog)
    , m_channels(channels)
{
    ui->setupUi(this);
    listComboChannels
        = { ui->comboChannel1, ui->comboChannel2, ui->comboChannel3, ui->comboChannel4 };
    listCheckBoxCounters = { ui->checkBoxCounter1, ui->checkBoxCounter2, ui->checkBoxCounter3,
        ui->checkBoxCounter4 };
    // A counter box that goes with a choice keeps its room beside its picker,
    // so the pickers stay where the finger found them.
    for (QCheckBox* counter : qAsConst(listCheckBoxCounters)) {
        QSizePolicy policy = counter->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        counter->setSizePolicy(policy);
    }
    // The relay loops index this list up to selectedChannels::relayCount, which therefore must not
    // exceed these eight pickers.
    listComboRelays = { ui->comboRelay1, ui->comboRelay2, ui->comboRelay3, ui->comboRelay4,
        ui->comboRelay5, ui->comboRelay6, ui->comboRelay7, ui->comboRelay8 };
    if (!m_channels)
        return;

    // The same false is passed to the index lookups here, in the slot and on apply. Keep them
    // alike, since item numbers are translated through this list.
    const QStringList items = cChannelNumbering::formChannelsList(systemOptions, false);
    for (int i = 0; i < pickerPlaces; ++i) {
        QComboBox* box = listComboChannels.at(i);
        QCheckBox* counter = listCheckBoxCounters.at(i);
        const QPair<InputTypes, int> place = m_channels->channels.value(i);
        box->clear();
        box->insertItems(0, items);
        // The plain call replaces the form's sheet (MyComboBox's own appends).
        box->QWidget::setStyleSheet(boxSheet(paletteColour(systemOptions.channelColors, i)));
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &selectChannelDialog::on_comboBoxes_currentIndexChanged);
        // This may run the slot connected just above, which hides and unchecks the counter box for
        // a kind other than analog. The box's state is therefore set afterwards, from the stored
        // place.
        box->setCurrentIndex(systemOptions.getComboIndexFromChannelIndex(place, false));
        counter->setVisible(place.first == TypeAnalog || place.first == TypeCounter);
        counter->setChecked(place.first == TypeCounter);
    }

    QStringList relays { QStringLiteral("НЕТ") };
    for (int n = 1; n <= relayItems; ++n)
        relays << QStringLiteral("Выход ") + QString::number(n);
    for (int j = 0; j < selectedChannels::relayCount; ++j) {
        QComboBox* box = listComboRelays.at(j);
        box->clear();
        box->insertItems(0, relays);
        box->QWidget::setStyleSheet(boxSheet(paletteColour(systemOptions.channelColorsLight, j)));
        // Item 0 means no relay and is stored as -1, so items are one ahead of stored numbers. A
        // stored 4 selects item 5, "Выход 5", and applying gives 5 - 1 = 4 again.
        box->setCurrentIndex(m_channels->relays[j] + 1);
    }
}

selectChannelDialog::~selectChannelDialog() = default;

int selectChannelDialog::exec()
{
    if (!m_channels)
        return 0;
    return QDialog::exec();
}

void selectChannelDialog::on_comboBoxes_currentIndexChanged(int index)
{
    // One slot serves all four pickers; the sender's position in the list finds the matching
    // counter box. A call from anything else gives -1 and is ignored.
    const int p = listComboChannels.indexOf(qobject_cast<QComboBox*>(sender()));
    if (p < 0)
        return;
    const InputTypes kind = systemOptions.getChannelIdentifierFromChannelList(index, false).first;
    QCheckBox* counter = listCheckBoxCounters.at(p);
    counter->setVisible(kind == TypeAnalog);
    // Unchecked as well as hidden, so that returning to an analog channel does not bring back an
    // old counter choice.
    if (kind != TypeAnalog && counter->isChecked())
        counter->setChecked(false);
}

void selectChannelDialog::on_applyButton_clicked()
{
    if (!m_channels)
        return;
    for (int i = 0; i < pickerPlaces; ++i) {
        QPair<InputTypes, int> place = systemOptions.getChannelIdentifierFromChannelList(
            listComboChannels.at(i)->currentIndex(), false);
        // A counter is not a list choice of its own here: it is the analog channel's number stored
        // with the kind TypeCounter. The constructor reverses this by checking the box for such a
        // place.
        if (place.first == TypeAnalog && listCheckBoxCounters.at(i)->isChecked())
            place.first = TypeCounter;
        m_channels->channels[i] = place;
    }
    for (int j = 0; j < selectedChannels::relayCount; ++j)
        m_channels->relays[j] = listComboRelays.at(j)->currentIndex() - 1;
    accept();
}

void selectChannelDialog::on_cancelButton_clicked()
{
    reject();
}
