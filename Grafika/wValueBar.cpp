#include "wValueBar.h"

#include "Channels/ChannelOptions.h"
#include "Channels/cParrentChannel.h"
#include "Grafika/cMarker.h"
#include "ui_wValueBar.h"

#include <QPainter>
#include <QStyleOption>

#include <cmath>

wValueBar::wValueBar(QWidget* parent, bool shadow)
    : BaseValueWidget(parent, shadow)
    , ui(new Ui::wValueBar)
{
    ui->setupUi(this);
    valueLabel = ui->Value;
    nameLabel = ui->ChannelName;
    unitLabel = ui->Unit;
    const QRect bar = ui->curHBar->geometry();
    ui->curHBar->setGeometry(bar.x(), ui->placeBar->height(), bar.width(), 0);
    ui->Value->setGeometry(0, ui->placeBar->height() - 40, ui->placeBar->width(), 40);
    ui->Value->setText(QString());
    // The bar area's sheet fills all of it: marked opaque, a new value
    // repaints the area alone, not the tile, panel and window behind it. Qt
    // then leaves its background to it (eventFilter).
    ui->placeBar->setAttribute(Qt::WA_OpaquePaintEvent);
    ui->placeBar->installEventFilter(this);
    // Sample markers a designer may leave in the form.
    const QList<QLabel*> samples = ui->placeBar->findChildren<QLabel*>();
    for (QLabel* label : samples) {
        if (label->objectName().contains(QLatin1String("metka")))
            delete label;
    }
}

wValueBar::~wValueBar()
{
    cleanMarker();
}

void wValueBar::setBarDiapazon(double high, double low)
{
    m_low = low;
    m_range = high == low ? 1e-6 : high - low;
}

void wValueBar::placeMarker(cMarker* marker)
{
    QLabel* label = marker->label();
    if (!label)
        return;
    const QRect area = ui->placeBar->geometry();
    const double top = area.y() + area.height() * (1 - (marker->value() - m_low) / m_range) - 8;
    // A level that is no number (or far off the scale) has no place on screen.
    if (!std::isfinite(top) || std::fabs(top) > 1e6) {
        label->hide();
        return;
    }
    label->setGeometry(area.x(), int(std::trunc(top)), area.width(), 16);
}

void wValueBar::addMarker(double value, bool high)
{
    auto* marker = new cMarker(value, high, this);
    QLabel* label = marker->label();
    label->show();
    placeMarker(marker);
    label->raise();
    m_markers.append(marker);
}

void wValueBar::cleanMarker()
{
    qDeleteAll(m_markers);
    m_markers.clear();
}

void wValueBar::rescanUstavok()
{
    if (getChanType() == TypeNone)
        return;
    cleanMarker();
    const QList<SetpointLook> looks = setpointLooks();
    for (const SetpointLook& look : looks)
        addMarker(look.level, look.mode != 0);
}

void wValueBar::updateForm()
{
    BaseValueWidget::updateForm();
    if (cParrentChannel* channel = getChannel()) {
        setBarDiapazon(channel->higherMeasLimit, channel->lowerMeasLimit);
        rescanUstavok();
    }
}

void wValueBar::updateValue()
{
    const bool wasVisible = isVisible();
    BaseValueWidget::updateValue();
    if (!wasVisible && isVisible())
        rescanUstavok();
    cParrentChannel* channel = getChannel();
    if (!channel || !channel->enabled)
        return;
    float fraction;
    if (getChanType() == TypeCounter) {
        auto* input = dynamic_cast<ChannelOptions*>(channel);
        const double counter = input ? input->getCurrentCounterValue() : std::nan("");
        fraction = float((counter - m_low) / m_range);
    } else {
        fraction = float(channel->getValuePercent() / 100.0);
    }
    if (fraction < 0)
        fraction = 0;
    else if (fraction > 1)
        fraction = 1;
    m_fraction = fraction;
    placeBar();
}

void wValueBar::placeBar()
{
    const int areaHeight = ui->placeBar->height();
    const int h = std::isnan(m_fraction) ? 0 : int(std::trunc(float(areaHeight) * m_fraction));
    // Only a bar that moved is touched: setting the same geometry again
    // still dirties the bar area's opaque-region cache.
    if (ui->curHBar->isHidden() == (h > 0))
        ui->curHBar->setVisible(h > 0);
    const QRect bar(0, areaHeight - h, ui->placeBar->width(), h);
    if (ui->curHBar->geometry() != bar)
        ui->curHBar->setGeometry(bar);
}

void wValueBar::resizeEvent(QResizeEvent* event)
{
    // The value's box first: the fit below measures it (fitted to the old
    // box, a narrowed bar's value ran to its edges).
    const int areaHeight = ui->placeBar->height();
    ui->Value->setGeometry(0, areaHeight - 40, ui->placeBar->width(), 40);
    BaseValueWidget::resizeEvent(event);
    // A value set before the layout's last word (a tile shown behind a hidden
    // view) is placed again in the area's new size.
    placeBar();
    for (cMarker* marker : qAsConst(m_markers))
        placeMarker(marker);
}

bool wValueBar::eventFilter(QObject* watched, QEvent* event)
{
    // What Qt paints for a widget with a sheet that is not marked opaque.
    if (watched == ui->placeBar && event->type() == QEvent::Paint) {
        QStyleOption option;
        option.initFrom(ui->placeBar);
        QPainter painter(ui->placeBar);
        ui->placeBar->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, ui->placeBar);
    }
    return BaseValueWidget::eventFilter(watched, event);
}

void wValueBar::setColor(QColor color)
{
    const QString sheet = colorSheet(color);
    setFreshStyleSheet(ui->ChannelName, sheet);
    setFreshStyleSheet(ui->Unit, sheet);
    setFreshStyleSheet(ui->curHBar,
        QStringLiteral("#curHBar {") + sheet
            + QStringLiteral("} #curHBar:disabled {background-color:red;}"));
}
