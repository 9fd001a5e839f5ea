/*
 * Keeps a push button's look as ready-made style sheet fragments and rebuilds the whole sheet from
 * them after a change. The setters replace one fragment, or both backgrounds together, then call
 * applySheet and repaint. A change of the enabled state passes through changeEvent, which rebuilds
 * the sheet with grey or live text, while mouse releases are caught in event, ahead of the base
 * class.
 */
#include "wButtonStyled.h"

#include "Grafika/guiFunctions.h"

#include <QEvent>

namespace {

QString rgbPart(const QString& property, int r, int g, int b)
{
    // The property argument brings its own colon: "color:" with 1, 2, 3 gives "color:rgb(1,2,3);".
    return QStringLiteral("%1rgb(%2,%3,%4);\n").arg(property).arg(r).arg(g).arg(b);
}

} // namespace

// Both backgrounds start equal, so a press shows no change of colour until setColorBg has been
// called.
wButtonStyled::wButtonStyled(QWidget* parent)
    : QPushButton(parent)
    , m_textColor(QStringLiteral("color: rgb(255, 255, 255);\n"))
    , m_background(rgbPart(QStringLiteral("background-color:"), 43, 62, 76))
    , m_pressedBackground(m_background)
    , m_alignment(QStringLiteral("text-align: center;\n"))
{
    applySheet();
    setFont(QFont(QStringLiteral("Open Sans"), 18));
    setDropShadow(this);
}

void wButtonStyled::setColorText(const QColor& color)
{
    m_textColor = rgbPart(QStringLiteral("color:"), color.red(), color.green(), color.blue());
    applySheet();
    repaint();
}

void wButtonStyled::setColorBg(const QColor& color)
{
    // Owners pass backgrounds of at least 40 per component; no clamping.
    const QString property = QStringLiteral("background-color:");
    m_background = rgbPart(property, color.red(), color.green(), color.blue());
    m_pressedBackground
        = rgbPart(property, color.red() - 40, color.green() - 40, color.blue() - 40);
    applySheet();
    repaint();
}

void wButtonStyled::setAlignLeft()
{
    m_alignment = QStringLiteral("text-align: left;\n padding-left: 40px;\n");
    applySheet();
    repaint();
}

void wButtonStyled::setAlignCenter()
{
    m_alignment = QStringLiteral("text-align: center;\n");
    applySheet();
    repaint();
}

void wButtonStyled::setAlignRight()
{
    m_alignment = QStringLiteral("text-align: right;\n padding-right: 40px;\n");
    applySheet();
    repaint();
}

// The signal with the id goes out before the base class handles the release, so it precedes the
// ordinary clicked().
bool wButtonStyled::event(QEvent* e)
{
    // The button that took the press gets the release wherever the finger is.
    // A disabled (greyed) button reports nothing.
    if (e->type() == QEvent::MouseButtonRelease && isEnabled())
        emit clicked(id);
    return QPushButton::event(e);
}

void wButtonStyled::changeEvent(QEvent* e)
{
    QPushButton::changeEvent(e);
    // Setting the sheet here causes a StyleChange, not another EnabledChange, so this does not
    // call itself without end.
    if (e->type() == QEvent::EnabledChange) {
        applySheet();
        if (!isEnabled())
            greyPictureWhenDisabled(this);
    }
}

void wButtonStyled::applySheet()
{
    // The owner's colour stays kept for when the button is enabled again.
    const QColor grey = disabledTextColor();
    const QString text = isEnabled()
        ? m_textColor
        : rgbPart(QStringLiteral("color:"), grey.red(), grey.green(), grey.blue());
    setStyleSheet(QStringLiteral("QPushButton {\n ") + text + m_background
        + QStringLiteral("border: 0px solid;\n") + m_alignment
        + QStringLiteral("}\nQPushButton:pressed {\n") + m_pressedBackground + QStringLiteral("}\n")
        + QStringLiteral("QPushButton:focus { outline: none;}\n"));
}
