#pragma once

#include "GUI/cSettingsPage.h"

#include <QPair>
#include <QString>

#include <memory>

class QAbstractButton;
class cUsersModel;

namespace Ui {
class ProtectionSettingsWidget;
}

// The menu page "ЗАЩИТА" (opened after right 32): users, their passwords and
// their six right bits, edited on a working copy (cUsersModel) of the access
// registry's table. Applying puts the copy into force in one swap under the
// registry's lock and writes "./protect.dat" (hashed); back discards it.
// Users are told apart by (name, rights); the password field only ever shows
// a masked placeholder, and a new password is typed on a keyboard that opens
// empty in password mode, so no password is shown or logged. Object name
// "ProtectionSettingsWidget".
class ProtectionSettingsWidget : public cSettingsPage
{
    Q_OBJECT
public:
    explicit ProtectionSettingsWidget(QWidget* parent = nullptr);
    ~ProtectionSettingsWidget() override;

    // Rebuilds the selector from the working copy.
    void reinitList();

public slots:
    // Puts the working copy into force and writes the users file.
    void save();

protected:
    // The new password keyboard on a release of the password field.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The keyboards ("Введите имя" shown, "Введите новый пароль" masked);
    // a test answers them.
    virtual QString askName(const QString& start);
    virtual QString askNewPassword();

private slots:
    void on_usersComboBox_currentIndexChanged(int index);
    void permissionChange(QAbstractButton* button);
    void on_addButton_clicked();
    void on_changeName_clicked();
    void on_delButton_clicked();
    void on_applyButton_clicked();
    void on_backButton_clicked();

private:
    using Pair = QPair<QString, unsigned char>;
    bool currentPair(Pair* pair) const;
    void setItemPair(int index, const Pair& pair);
    void showRights(unsigned char rights);
    void showPassword();
    // Asks until the name is 1 to 16 characters long.
    QString enterName(const QString& start);
    void changePassword();

    std::unique_ptr<Ui::ProtectionSettingsWidget> ui;
    std::unique_ptr<cUsersModel> m_model;
    QString m_current; // the selected user's key; empty when none
};
