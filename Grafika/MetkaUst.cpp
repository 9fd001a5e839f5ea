/*
 * Draws a name over a square lamp and keeps both in step with one setpoint. setUstavka stores the
 * setpoint, refreshes the name through updateForm and starts the timer; each timeout then runs
 * updateSlot, which copies the setpoint's state into the lamp. The lamp has no state variable of
 * its own: the enabled flag of m_indicator is the state, and the style sheet turns it into a
 * colour.
 */
#include "MetkaUst.h"

#include "Channels/Ustavka.h"
#include "Grafika/guiFunctions.h"

#include <QGridLayout>
#include <QLabel>

MetkaUst::MetkaUst(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MetkaUst"));
    setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0);"));
    resize(100, 80);
    // The height is fixed at 80, two rows of 40 without margins or spacing, so only the width can
    // grow.
    setMinimumSize(100, 80);
    setMaximumSize(300, 80);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("Identificator"));
    m_name->setMinimumHeight(40);
    m_name->setMaximumHeight(40);
    m_name->setFont(QFont(QStringLiteral("Open Sans"), 14));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setText(QStringLiteral("Уставка"));
    grid->addWidget(m_name, 0, 0, 1, 3);
    m_indicator = new QLabel(this);
    m_indicator->setObjectName(QStringLiteral("Indicator"));
    m_indicator->setFixedSize(40, 40);
    m_indicator->setEnabled(false);
    m_indicator->setStyleSheet(QStringLiteral(
        "QLabel {\ncolor: black;\nbackground-color: gray;\nborder: 3px solid black;\n"
        "border-radius: 5px;\n}\nQLabel:enabled {\nbackground-color: red;\n"
        "border: 3px solid black;\n}"));
    grid->addWidget(m_indicator, 1, 1);
    m_timer.setInterval(500);
    connect(&m_timer, &cClockTimer::timeout, this, &MetkaUst::updateSlot);
}

void MetkaUst::setUstavka(Ustavka* ust)
{
    m_ust = ust;
    updateForm();
    if (m_ust)
        m_timer.start();
    else
        m_timer.stop();
}

void MetkaUst::updateForm()
{
    if (!m_ust) {
        m_timer.stop();
        return;
    }
    setIdentificator(m_ust->name);
}

void MetkaUst::setIdentificator(QString text)
{
    m_name->setText(text);
    adjustText(m_name, 0);
}

QString MetkaUst::identificator() const
{
    return m_name->text();
}

bool MetkaUst::isLit() const
{
    return m_indicator->isEnabled();
}

void MetkaUst::setGeometry(const QRect& rect)
{
    QWidget::setGeometry(rect);
    adjustText(m_name, 0);
}

void MetkaUst::setGeometry(int x, int y, int w, int h)
{
    setGeometry(QRect(x, y, w, h));
}

// Hides QWidget::setEnabled and switches only the indicator, so the name label keeps its look.
void MetkaUst::setEnabled(bool state)
{
    m_indicator->setEnabled(state);
}

void MetkaUst::updateSlot()
{
    // m_ust is a QPointer and turns null when the setpoint is deleted, so the next tick greys the
    // lamp and ends polling.
    if (!m_ust) {
        m_timer.stop();
        setEnabled(false);
        return;
    }
    setEnabled(m_ust->getState());
}
