#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class mathKeyboard;
}

// The formula keyboard of the computed channels: digits, operators, brackets,
// cos, sin, sqrt, pow, abs and the variables x1 to x4. Same contract as the
// text keyboard, with statics of its own: mathKeyboard::olderprop in,
// getcustomstring() out; anything but "ПРИМЕНИТЬ" returns the old formula.
// Nothing is logged.
class mathKeyboard : public QDialog
{
    Q_OBJECT
public:
    // The function keys' size: their names are the longest labels.
    static constexpr int functionPointSize = 14;

    explicit mathKeyboard(QWidget* parent = nullptr);
    ~mathKeyboard() override;

    static QString olderprop;
    static QString newString;
    static QString getcustomstring() { return newString; }

public slots:
    void textinput(int id);

private slots:
    void on_pushButton_apply_clicked();
    void on_pushButton_cancel_clicked();
    // Removes the selection, or the word before the cursor (a whole function
    // name or variable).
    void on_pushButton_backspace_clicked();

private:
    std::unique_ptr<Ui::mathKeyboard> ui;
};
