#include "Grafika/cMessageBox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>

cMessageBox::cMessageBox(
    Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* parent)
    : QMessageBox(parent)
{
    // Set before the buttons are made, so each takes it as it is created.
    setStyleSheet(QStringLiteral("QPushButton { min-width: 100px; min-height: %1px; "
                                 "padding: 0px 12px; }")
                      .arg(buttonHeight));
    setIcon(icon);
    setWindowTitle(title);
    setText(text);
    setStandardButtons(buttons);
}

QMessageBox::StandardButton cMessageBox::ask(Icon icon, QWidget* parent, const QString& title,
    const QString& text, StandardButtons buttons, StandardButton defaultButton)
{
    cMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    if (box.exec() == -1)
        return Cancel;
    return box.standardButton(box.clickedButton());
}

QMessageBox::StandardButton cMessageBox::information(
    QWidget* parent, const QString& title, const QString& text, StandardButtons buttons)
{
    return ask(Information, parent, title, text, buttons, NoButton);
}

QMessageBox::StandardButton cMessageBox::warning(
    QWidget* parent, const QString& title, const QString& text, StandardButtons buttons)
{
    return ask(Warning, parent, title, text, buttons, NoButton);
}

QMessageBox::StandardButton cMessageBox::question(QWidget* parent, const QString& title,
    const QString& text, StandardButtons buttons, StandardButton defaultButton)
{
    return ask(Question, parent, title, text, buttons, defaultButton);
}

bool cMessageBox::event(QEvent* event)
{
    const bool handled = QMessageBox::event(event);
    // QMessageBox fits itself to the screen again at every layout request.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fitPanel();
    return handled;
}

void cMessageBox::showEvent(QShowEvent* event)
{
    QMessageBox::showEvent(event);
    fitPanel();
}

void cMessageBox::fitPanel()
{
    // Only the caption: a platform's icon beside it crowds the text.
    for (QAbstractButton* button : buttons())
        button->setIcon(QIcon());
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QLayout* grid = layout();
    if (!label || !grid)
        return;
    // One line where it fits the wrap width, else wrapped at it.
    label->setWordWrap(false);
    int width = grid->totalMinimumSize().width();
    if (width > wrapWidth) {
        label->setWordWrap(true);
        width = qMax(int(wrapWidth), grid->totalMinimumSize().width());
    }
    grid->activate();
    const int height = grid->hasHeightForWidth() ? grid->totalHeightForWidth(width)
                                                 : grid->totalMinimumSize().height();
    setFixedSize(width, height);
    // The label's wrap change asks for a layout again: that would fit anew.
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}
