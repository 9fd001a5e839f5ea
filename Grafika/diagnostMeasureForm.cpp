/*
 * Shows one channel's live value and, where offered, starts its cold-junction calibration. The
 * constructor does the one lookup in the global lists, decides about the button, fills the labels
 * and starts the timer only when a channel was found. From then on the channel is reached through
 * channel(), which answers null once the object is deleted, so refresh and calibration do not read
 * the lists again. With the channel gone, valueText() gives the unknown text and calibrateCJ()
 * returns without a box.
 */
#include "diagnostMeasureForm.h"

#include "Access/cExpertAccess.h"
#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Core/registry.h"
#include "Grafika/cMessageBox.h"
#include "ui_diagnostMeasureForm.h"

#include <QMessageBox>

namespace {

const QString unknownText = QStringLiteral("НЕИЗВЕСНО");

// An empty prefix marks a kind without channels: the constructor then shows the unknown text and
// skips the lookup.
QString prefixOf(InputTypes type)
{
    switch (type) {
    case TypeAnalog:
        return QStringLiteral("АНАЛОГ. ВХОД ");
    case TypeMath:
        return QStringLiteral("МАТЕМ. КАНАЛ ");
    case TypeFreq:
        return QStringLiteral("ДИСКРЕТ. ВХОД ");
    case TypeModbus:
        return QStringLiteral("МОДБАС КАНАЛ ");
    case TypeAnalogOut:
        return QStringLiteral("АНАЛОГ. ВЫХОД ");
    case TypeCounter:
        return QStringLiteral("Счётчик ");
    case TypeNone:
        break;
    }
    return QString();
}

template <typename T> cParrentChannel* entry(const QList<T*>& list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

// The list of the kind, read without its lock: the caller holds it.
cParrentChannel* lookUp(InputTypes type, int index)
{
    switch (type) {
    // A counter has no list of its own: it belongs to the analog input at the same index.
    case TypeAnalog:
    case TypeCounter:
        return entry(listAnalogIn, index);
    case TypeMath:
        return entry(listMath, index);
    case TypeFreq:
        return entry(listFreq, index);
    case TypeModbus:
        return entry(listMbChannels, index);
    case TypeAnalogOut:
        return entry(listAnalogOut, index);
    case TypeNone:
        break;
    }
    return nullptr;
}

// Six significant digits, not six decimals: 1234.5678 reads 1234.57, and from a million up the
// exponent form appears, 1234567 as 1.23457e+06.
QString formatted(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

diagnostMeasureForm::diagnostMeasureForm(InputTypes type, int index, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::diagnostMeasureForm)
    , m_type(type)
    , m_index(index)
{
    ui->setupUi(this);
    ui->calibCJButton->hide();

    const QString prefix = prefixOf(type);
    ui->chanType->setText(prefix.isEmpty() ? unknownText : prefix + QString::number(index + 1));
    m_channel = prefix.isEmpty() ? nullptr : lookUp(type, index);
    // The cast lets a QPointer watch the channel. One that is not a QObject leaves this null, and
    // channel() then answers none although m_channel is set.
    m_channelObject = dynamic_cast<QObject*>(m_channel);

    if (ChannelOptions* input = analogInput()) {
        // Login and input settings are read once, here: a later change of either does not add or
        // remove the button on a row already built.
        const bool factory
            = expertAccess && expertAccess->panelLogin().second == cExpertAccess::levelFactory;
        if (factory && input->enabled && input->signalType == ChannelOptions::MeasureTC
            && input->diapason == 2 && input->enShiftCJ) {
            ui->calibCJButton->setMinimumHeight(40);
            ui->calibCJButton->setColorText(QColor(255, 255, 255));
            ui->calibCJButton->setColorBg(QColor(43, 62, 76));
            ui->calibCJButton->setAlignLeft();
            ui->calibCJButton->show();
            connect(ui->calibCJButton, qOverload<int>(&wButtonStyled::clicked), this,
                &diagnostMeasureForm::calibrateCJ);
            m_calibrationOffered = true;
        }
    }

    connect(&m_timer, &cClockTimer::timeout, this, &diagnostMeasureForm::updateValue);

    if (m_channel) {
        if (m_type == TypeCounter) {
            const Counter counter = analogInput()->getCounter();
            ui->ChanName->setText(counter.name);
            ui->ChanUnit->setText(counter.unit);
        } else {
            ui->ChanName->setText(m_channel->name);
            ui->ChanUnit->setText(m_channel->units);
        }
        ui->ChanValue->setText(valueText());
        m_timer.start(500);
    } else {
        ui->ChanName->setText(unknownText);
        ui->ChanUnit->setText(unknownText);
        ui->ChanValue->setText(unknownText);
    }
}

diagnostMeasureForm::~diagnostMeasureForm()
{
    m_timer.stop();
    m_timer.disconnect();
}

cParrentChannel* diagnostMeasureForm::channel() const
{
    return m_channelObject ? m_channel : nullptr;
}

ChannelOptions* diagnostMeasureForm::analogInput() const
{
    if (m_type != TypeAnalog && m_type != TypeCounter)
        return nullptr;
    return dynamic_cast<ChannelOptions*>(channel());
}

QString diagnostMeasureForm::valueText() const
{
    if (m_type == TypeCounter) {
        const ChannelOptions* input = analogInput();
        return input ? formatted(input->getCounter().value) : unknownText;
    }
    const cParrentChannel* c = channel();
    return c ? formatted(c->getCurrentValue()) : unknownText;
}

void diagnostMeasureForm::updateValue()
{
    ui->ChanValue->setText(valueText());
}

void diagnostMeasureForm::calibrateCJ(int)
{
    ChannelOptions* input = analogInput();
    if (!input)
        return;
    // The module does not answer these writes with a result of its own: the
    // success box stands for the commands having gone out; when none went
    // out, the operator is told so instead.
    int sent = 0;
    // The lambda writes to the local sent, so the connection has to end before this method
    // returns. Only writes signalled while the calls below run are counted.
    const QMetaObject::Connection counting
        = connect(input, &ChannelOptions::sendToWorker, this, [&sent](Transaction& t) {
              if (t.dir == WRITE)
                  ++sent;
          });
    // SysOCR is requested first and only for a reading below -1.0: at -1.5 both calibrations are
    // requested, at -0.5 just SysFSR.
    if (input->getCurrentValue() < -1.0)
        input->writeCalibration(QStringLiteral("SysOCR"), 2);
    input->writeCalibration(QStringLiteral("SysFSR"), 1);
    disconnect(counting);

    const QString channelText = QStringLiteral("Канал ") + QString::number(input->number);
    auto* box = sent > 0
        ? new cMessageBox(QMessageBox::Information, QStringLiteral("Успех"),
            channelText + QStringLiteral(" откалиброван по холодному спаю"), QMessageBox::Ok, this)
        : new cMessageBox(QMessageBox::Warning, QStringLiteral("Внимание"),
            channelText + QStringLiteral(": команда калибровки не отправлена"), QMessageBox::Ok,
            this);
    box->setObjectName(QStringLiteral("calibrationBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the box outlives this call and deletes itself when closed; as a
    // child of the row it goes with the row if that is deleted first.
    box->open();
}
