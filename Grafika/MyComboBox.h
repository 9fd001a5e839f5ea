#pragma once

#include <QComboBox>

// A combo box for the finger: tall list rows, a wide scroll bar, kinetic
// scrolling, and a popup as wide as its widest item.
class MyComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit MyComboBox(QWidget* parent = nullptr);

    // The style sheet the constructor sets on the box itself.
    static const QString baseSheet;

public slots:
    // Appends to the box's sheet instead of replacing it, so a sheet designed
    // in a form (whose generated code calls this through MyComboBox) adds its
    // rules after the constructor's; bare declarations become a QComboBox
    // rule. The plain QWidget call still replaces.
    void setStyleSheet(const QString& styleSheet);

public:
    void showPopup() override;
};
