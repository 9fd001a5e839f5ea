#include "BaseValueWidget.h"

#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/cParrentChannel.h"
#include "Grafika/cShadowFrame.h"
#include "Grafika/cValueTick.h"
#include "Grafika/guiFunctions.h"
#include "Modules/cModuleComplement.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// How far a fitted text stands at least from its box's left and right edges.
constexpr int textInset = 4;
} // namespace

BaseValueWidget::BaseValueWidget(QWidget* parent, bool shadow)
    : QWidget(parent)
{
    connect(&m_flashTimer, &cClockTimer::timeout, this, &BaseValueWidget::slotErrorFlash);
    // A cached shadow: a graphics effect would re-blur the tile on each refresh.
    if (shadow)
        cShadowFrame::attach(this);
    // One 250 ms tick for every tile: a screen's tiles refresh and repaint
    // together.
    cValueTick::subscribe(this, &BaseValueWidget::onTick);
}

BaseValueWidget::~BaseValueWidget()
{
    m_flashTimer.stop();
    m_flashTimer.disconnect();
    cValueTick::release(this);
}

void BaseValueWidget::setChannel(cParrentChannel* channel)
{
    m_channel = channel;
    m_channelObject = dynamic_cast<QObject*>(channel);
    m_channelWatched = !m_channelObject.isNull();
    updateForm();
}

cParrentChannel* BaseValueWidget::getChannel() const
{
    return m_channelWatched && m_channelObject.isNull() ? nullptr : m_channel;
}

void BaseValueWidget::setNameText(QString text)
{
    if (!nameLabel)
        return;
    text.truncate(nameLength);
    m_nameText = text;
    nameLabel->setText(text);
    fitWhole(nameLabel, 0);
}

void BaseValueWidget::setTypeText(QString text)
{
    if (!unitLabel)
        return;
    text.truncate(unitLength);
    m_unitText = text;
    unitLabel->setText(text);
    fitWhole(unitLabel, 0);
}

void BaseValueWidget::setText(const QString& name, const QString& unit)
{
    setNameText(name);
    setTypeText(unit);
}

void BaseValueWidget::updateForm()
{
    cParrentChannel* channel = getChannel();
    if (!channel)
        return;
    if (m_type == TypeCounter) {
        if (auto* input = dynamic_cast<ChannelOptions*>(channel)) {
            const Counter counter = input->getCounter();
            setText(counter.name, counter.unit);
        }
        return;
    }
    setText(channel->name, channel->units);
}

void BaseValueWidget::setError(bool error)
{
    if (error == m_error)
        return;
    m_error = error;
    setEnabled(!error);
}

void BaseValueWidget::setColor(QColor) { }

bool BaseValueWidget::valueFits() const
{
    return QFontMetrics(valueLabel->font()).horizontalAdvance(valueLabel->text())
        <= valueLabel->contentsRect().width() - 2 * textInset;
}

void BaseValueWidget::fitValueText()
{
    fitWhole(valueLabel, 0);
}

void BaseValueWidget::fitWhole(QLabel* label, int number)
{
    adjustText(label, number);
    // The fit scales by a ratio in single precision, so the font it picks may
    // still draw the text a pixel wider than the label (a wrapping name then
    // breaks onto a second line that is cut, a unit loses its last pixels
    // at the label's edge); and a value of the same length
    // as the last one is not fitted again, though it may be wider ("13.467"
    // after "-1.234"). Shrink until the text is whole on one line.
    if (number > 0)
        return;
    // Whole, and clear of the box's edges: a text fitted to the full width
    // touched them ("мА" 1 px from its box's right edge).
    shrinkToWidth(label, label->contentsRect().width() - 2 * textInset);
}

void BaseValueWidget::setFreshStyleSheet(QWidget* widget, const QString& sheet)
{
    widget->ensurePolished();
    widget->setStyleSheet(sheet);
}

QString BaseValueWidget::colorSheet(const QColor& color)
{
    return QStringLiteral("color: white;\n background-color: rgb(%1,%2,%3);")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue());
}

void BaseValueWidget::attachSetpoint(QObject* setpoint, SetpointReader read)
{
    m_setpoints.append({ QPointer<QObject>(setpoint), std::move(read) });
}

void BaseValueWidget::addUst(Ustavka* ust)
{
    addSetpoint(ust, [ust] {
        return SetpointLook { ust->getTypeFix(), ust->getState(), ust->getValue() };
    });
}

QList<BaseValueWidget::SetpointLook> BaseValueWidget::setpointLooks() const
{
    QList<SetpointLook> looks;
    for (const Attached& a : m_setpoints) {
        if (!a.object.isNull())
            looks.append(a.read());
    }
    return looks;
}

void BaseValueWidget::ustStateChanged(bool)
{
    const QList<SetpointLook> looks = setpointLooks();
    const bool tripped = std::any_of(looks.begin(), looks.end(),
        [](const SetpointLook& look) { return look.mode != 2 && look.output; });
    if (tripped) {
        m_flashTimer.start(1000);
    } else {
        m_flashTimer.stop();
        slotErrorFlash();
    }
}

void BaseValueWidget::slotErrorFlash()
{
    if (isHidden())
        return;
    if (m_flashTimer.isActive()) {
        setEnabled(!isEnabled());
        return;
    }
    // The flash is over: back to what the channel's error state says, so a
    // channel still in error stays red.
    if (!isEnabled() && !m_error)
        setEnabled(true);
}

double BaseValueWidget::channelValue(cParrentChannel* channel) const
{
    if (m_type == TypeCounter) {
        auto* input = dynamic_cast<ChannelOptions*>(channel);
        return input ? input->getCurrentCounterValue() : std::nan("");
    }
    return channel->getCurrentValue();
}

void BaseValueWidget::onTick()
{
    // Behind a hidden view (the menu, a dialog) nothing is refreshed; the
    // show event brings the value up to date before the tile is drawn again.
    if (QWidget* parent = parentWidget(); parent && !parent->isVisible())
        return;
    updateValue();
}

void BaseValueWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the value: a channel switched off meanwhile hides the tile at the
    // next tick, not inside its own show.
    if (channelShown(getChannel()))
        updateValue();
}

bool BaseValueWidget::channelShown(const cParrentChannel* channel) const
{
    if (!channel)
        return false;
    if (channel->enabled)
        return true;
    const bool ofModule = m_type == TypeAnalog || m_type == TypeCounter || m_type == TypeFreq
        || m_type == TypeAnalogOut;
    return ofModule && cModuleComplement::searching();
}

void BaseValueWidget::refresh()
{
    setVisible(m_ignoreConditions || (valueLabel && channelShown(getChannel())));
    updateValue();
}

void BaseValueWidget::updateValue()
{
    const bool wasVisible = isVisible();
    cParrentChannel* channel = getChannel();
    if (valueLabel && channelShown(channel)) {
        // A channel not yet handed to a module has no value: "ОТКАЗ" in red.
        if (!m_ignoreConditions)
            setError(!channel->enabled || channel->isError());
        if (!isVisible())
            show();
        const float value = float(channelValue(channel));
        // Values come every 500 ms, the tick every 250: the text of the same
        // value and precision is not formatted again.
        quint32 bits;
        std::memcpy(&bits, &value, sizeof bits);
        if (!m_textValid || bits != m_textBits || channel->precision != m_textPrecision) {
            m_text = std::isnan(value) ? QStringLiteral("ОТКАЗ")
                                       : QString::number(double(value), 'f', channel->precision);
            m_textBits = bits;
            m_textPrecision = channel->precision;
            m_textValid = true;
        }
        const QString& text = m_text;
        // An unchanged text costs nothing: no repaint, no layout, no refit.
        const QString old = valueLabel->text();
        if (text != old) {
            valueLabel->setText(text);
            if (text.length() != old.length() || !valueFits())
                fitValueText();
        }
    } else if (isVisible() && !m_ignoreConditions) {
        hide();
    } else if (!isVisible() && m_ignoreConditions) {
        show();
    } else {
        return;
    }
    if (isVisible() != wasVisible)
        requestRender();
}

void BaseValueWidget::requestRender()
{
    if (cShadowFrame* frame = cShadowFrame::of(this))
        frame->update();
    else
        emit updateRender();
}

void BaseValueWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (unitLabel)
        fitWhole(unitLabel, m_unitText.isEmpty() ? unitLength : 0);
    if (nameLabel)
        fitWhole(nameLabel, m_nameText.isEmpty() ? nameLength : 0);
    if (valueLabel)
        fitValueText();
    requestRender();
}
