#include "cPermissionPrompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

class WidgetPrompt : public cPermissionPrompt
{
public:
    bool askForOtherUser() override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("В доступе отказано!"),
            QStringLiteral("У текущего пользователя нет доступа к изменению этих параметров.\n"
                           "Желаете ввести пароль от другого пользователя?"),
            QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::NoButton);
        return box.exec() == QMessageBox::Yes;
    }

    QString askPassword() override
    {
        // Masked entry over the active window; the touch keyboard of the views
        // takes this place once it exists.
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setLabelText(QStringLiteral("Введите пароль"));
        dialog.setTextEchoMode(QLineEdit::Password);
        dialog.setTextValue(QString());
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
    }

    void showError(const QString& text) override
    {
        QMessageBox::information(
            QApplication::activeWindow(), QStringLiteral("Ошибка"), text, QMessageBox::Ok);
    }
};

cPermissionPrompt* installed = nullptr;

} // namespace

cPermissionPrompt* cPermissionPrompt::current()
{
    static WidgetPrompt widgets;
    return installed ? installed : &widgets;
}

void cPermissionPrompt::install(cPermissionPrompt* prompt)
{
    installed = prompt;
}
