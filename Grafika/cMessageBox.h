#pragma once

#include <QMessageBox>

// A message box of the panel: the same width and look on every platform.
// QMessageBox wraps its text at half the screen's width (at most 500 px), so
// a box was 400 px wide on an 800 px screen and 500 px on the panel, and
// some platforms put icons on its buttons. Here the text wraps at one width
// whatever the screen (one Qt never gives, so a box of Qt's own width stands
// out), the buttons show their captions only and are 40 px high, also under
// a page's sheet that takes their padding away.
class cMessageBox : public QMessageBox
{
    Q_OBJECT
public:
    // The widest a box gets before its text wraps.
    static constexpr int wrapWidth = 520;
    static constexpr int buttonHeight = 40;

    cMessageBox(Icon icon, const QString& title, const QString& text,
        StandardButtons buttons = NoButton, QWidget* parent = nullptr);

    // As QMessageBox's own, in the panel's look.
    static StandardButton information(
        QWidget* parent, const QString& title, const QString& text, StandardButtons buttons = Ok);
    static StandardButton warning(
        QWidget* parent, const QString& title, const QString& text, StandardButtons buttons = Ok);
    static StandardButton question(QWidget* parent, const QString& title, const QString& text,
        StandardButtons buttons = StandardButtons(Yes | No),
        StandardButton defaultButton = NoButton);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static StandardButton ask(Icon icon, QWidget* parent, const QString& title, const QString& text,
        StandardButtons buttons, StandardButton defaultButton);
    // Runs after QMessageBox's own fit, which takes the screen's width.
    void fitPanel();
};
