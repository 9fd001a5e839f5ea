#include "GUI/cWidgetPrompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

bool cWidgetPrompt::askForOtherUser()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("В доступе отказано!"),
        QStringLiteral("У текущего пользователя нет доступа к изменению этих параметров.\n"
                       "Желаете ввести пароль от другого пользователя?"),
        QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::NoButton);
    return box.exec() == QMessageBox::Yes;
}

QString cWidgetPrompt::askPassword()
{
    // Masked entry over the active window; the touch keyboard of the views
    // takes this place once it exists.
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setLabelText(QStringLiteral("Введите пароль"));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setTextValue(QString());
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

void cWidgetPrompt::showError(const QString& text)
{
    QMessageBox::information(
        QApplication::activeWindow(), QStringLiteral("Ошибка"), text, QMessageBox::Ok);
}

cWidgetPrompt* cWidgetPrompt::instance()
{
    static cWidgetPrompt prompt;
    return &prompt;
}
