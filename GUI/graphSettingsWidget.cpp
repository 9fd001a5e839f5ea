/*
 * Edits the display options and keeps the channels' update periods in step with the trend span.
 * The constructor loads the form from systemOptions under mSysOpt, and
 * on_modeGraf_currentIndexChanged() shows the options that suit the chosen view. On apply, save()
 * checks the new span against the channels, asks when some are too fast, then stores the options,
 * adjusts the channels and finally sends the message and writes the options file.
 */
#include "GUI/graphSettingsWidget.h"

#include "Access/checkPermission.h"
#include "Channels/cSpanFit.h"
#include "CommunicatePC/cMenuMessages.h"
#include "Core/cRankedMutex.h"
#include "Core/cSystemOptions.h"
#include "Grafika/guiFunctions.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cChannelsSettingsFile.h"
#include "ui_graphSettingsWidget.h"

#include <QLineEdit>

namespace {

// Heads one line of the question; a kind without a caption here gives an empty string, so its
// numbers stand alone.
QString kindCaption(InputTypes kind)
{
    switch (kind) {
    case TypeAnalog:
        return QStringLiteral("Аналоговые входы: ");
    case TypeFreq:
        return QStringLiteral("Дискретные входы: ");
    case TypeAnalogOut:
        return QStringLiteral("Аналоговые выходы: ");
    case TypeMath:
        return QStringLiteral("Математические каналы: ");
    case TypeModbus:
        return QStringLiteral("Модбас каналы: ");
    default:
        break;
    }
    return QString();
}

} // namespace

graphSettingsWidget::graphSettingsWidget(QWidget* parent)
    : cSettingsPage(parent, KeyboardTrigger::Release)
    , ui(new Ui::GraphSettingsWidget)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("graphSettingsWidget"));
    // The change time's row has a frame of its own (the chart options' one
    // hides); its field stands in the column of the period's field.
    alignCaptionColumns({ ui->layoutGraphOpt, ui->layoutChangeTime });
    restyleButtons();

    int display;
    {
        cRankedLocker locker(&mSysOpt);
        ui->arrowscheckBox->setChecked(systemOptions.Arrows);
        ui->timeBox->setValue(systemOptions.XRange); // clamped to the box's range
        ui->autoscalecheckbox->setChecked(systemOptions.Autoscale);
        ui->changeTimeBox->setValue(systemOptions.GroupChangeCycle);
        display = systemOptions.Display;
    }
    // Bits, so a stored value out of 0..7 still picks an item.
    ui->modeBar->setCurrentIndex((display >> 2) & 1);
    // The two low bits hold the view and the next bit the tile kind. A Display of 6 gives view 2
    // and kind 1, and save() rebuilds it as 2 + 4 * 1; a stray 13 reads as view 1 and kind 1.
    const int view = display & 3;
    ui->modeGraf->setCurrentIndex(view);
    if (view == 0)
        on_modeGraf_currentIndexChanged(0); // no index change, no signal

    watchNumberBox(ui->timeBox);
    watchNumberBox(ui->changeTimeBox);
}

graphSettingsWidget::~graphSettingsWidget() = default;

QString graphSettingsWidget::tooFastQuestion(const cSpanFit::Check& kinds)
{
    QString text = QStringLiteral(
        "В следующих каналах, слишком маленький период обновления. в следующих каналах:\n");
    // Each kind takes one line: analog inputs 1 and 3 give "Аналоговые входы: 1, 3".
    for (const cSpanFit::KindNumbers& kind : kinds) {
        QStringList numbers;
        for (int n : kind.numbers)
            numbers << QString::number(n);
        text += kindCaption(kind.kind) + numbers.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    text += QStringLiteral("\nИзменить значение периода обновления в каналах?");
    return text;
}

void graphSettingsWidget::on_modeGraf_currentIndexChanged(int index)
{
    // View 1 shows all the chart options, view 2 the frame without autoscale and arrows, and views
    // 0 and 3 hide that frame.
    ui->frameGraphOpt->setVisible(index == 1 || index == 2);
    ui->autoscalecheckbox->setVisible(index == 1);
    ui->arrowscheckBox->setVisible(index == 1);
    ui->frame->setVisible(index != 3);
}

void graphSettingsWidget::on_bBack_clicked()
{
    emit back();
}

void graphSettingsWidget::on_bApply_clicked()
{
    if (!checkPermission(cExpertAccess::RightDisplay))
        return;
    save();
    emit back();
}

void graphSettingsWidget::save()
{
    // Read once, so the check, the stored XRange and the channel adjustment all work with the same
    // span.
    const int span = ui->timeBox->value();
    bool master;
    {
        // The lock covers only this read, so mSysOpt is not held here while the question box waits
        // for an answer.
        cRankedLocker locker(&mSysOpt);
        master = systemOptions.TypeModbusRTU == 2;
    }
    const cSpanFit::Check tooFast = cSpanFit::check(span, master);
    if (!tooFast.isEmpty()) {
        // A refusal returns before the first assignment, so options, channels and files all stay
        // as they were.
        if (!askQuestion(QStringLiteral("Ошибка"), tooFastQuestion(tooFast))) {
            showInformation(
                QStringLiteral("Предупреждение"), QStringLiteral("Настройки не были обновлены"));
            return;
        }
    }

    QByteArray message;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.XRange = span;
        systemOptions.Arrows = ui->arrowscheckBox->isChecked();
        systemOptions.Display = ui->modeGraf->currentIndex() + 4 * ui->modeBar->currentIndex();
        systemOptions.Autoscale = ui->autoscalecheckbox->isChecked();
        systemOptions.GroupChangeCycle = ui->changeTimeBox->value();
        // Built under the lock from the values just stored, and sent only after the channels have
        // been adjusted.
        message = cMenuMessages::graphSettings(systemOptions.XRange, systemOptions.Arrows,
            systemOptions.Display, systemOptions.Autoscale, systemOptions.GroupChangeCycle);
    }

    // Runs for every accepted span, even when no channel is too fast. The flag is true only when
    // some were and the operator agreed to new periods, and only then are the channel and
    // application files written.
    cSpanFit::apply(span, !tooFast.isEmpty(), master);
    if (!tooFast.isEmpty()) {
        reportWrite(cChannelsSettingsFile::write(cChannelsSettingsFile::path()),
            QStringLiteral("Ошибка записи в файл настроек") + cChannelsSettingsFile::path());
        reportWrite(cAppOptionsFile::write(cAppOptionsFile::path()),
            QStringLiteral("Ошибка записи в файл настроек приложения"));
    }

    sendToPc(message);

    writeSystemOptions();
}
