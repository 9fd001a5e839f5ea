#pragma once

#include <QColor>
#include <QPushButton>

// A push button whose style sheet is built from a text colour, a background
// colour (the pressed background is 40 darker per component) and an
// alignment. It emits clicked(id) on every mouse release it receives, so a
// touch that slides off the button before lifting still counts once; the
// ordinary clicked() follows the usual rules. A disabled button emits neither,
// and its text and picture are greyed to rgb(128, 128, 128) for as long as it
// is disabled (by itself or through a parent), so no owner leaves one in its
// live colours.
//
// wButtonStyled: sheet rebuilt whole from four parts (text colour, background,
// pressed background = background − 40 per component, alignment); clicked(int
// id) on every mouse release it receives (a slide-off still counts), the
// ordinary clicked() as usual. myLabel: label with the shadow. MyComboBox:
// finger-sized popup list; its setStyleSheet (called through the class by
// generated form code) appends to the constructor's sheet. The shared shadow
// (blur 5, black, offset 2, 2) is setDropShadow in guiFunctions.
class wButtonStyled : public QPushButton
{
    Q_OBJECT
public:
    explicit wButtonStyled(QWidget* parent = nullptr);

    void setColorText(const QColor& color);
    void setColorBg(const QColor& color);
    void setAlignLeft();
    void setAlignCenter();
    void setAlignRight();

    // The owner's number for the button (list entry, channel, slot ...).
    int id = 0;

    // The text colour a disabled button shows.
    static QColor disabledTextColor() { return QColor(128, 128, 128); }

signals:
    void clicked(int id);

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void applySheet();

    QString m_textColor;
    QString m_background;
    QString m_pressedBackground;
    QString m_alignment;
};
