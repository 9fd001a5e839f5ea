/*
 * Keeps a list of users and edits the selected one through m_model, with nothing leaving the page
 * until save(). Each selector item carries its user's (name, rights) pair as data, while m_current
 * holds the model's key for that user; the edits pass both, the pair to recognise the protected
 * user and redraw the item, the key to say whom to change. Selecting an item renews key, password
 * field and check boxes together. Changing rights or a name rewrites the item in place once the
 * model answers Done, while adding and deleting rebuild the selector and select again.
 */
#include "GUI/ProtectionSettingsWidget.h"

#include "Access/cExpertAccess.h"
#include "Access/cOffGuiThread.h"
#include "Access/cUsersModel.h"
#include "Core/registry.h"
#include "GUI/keyboard.h"
#include "Settings/cProtectFile.h"
#include "ui_ProtectionSettingsWidget.h"

#include <QApplication>
#include <QEvent>

namespace {

// What the password field shows for a selected user: the password itself is
// known only as a verifier.
const QString maskedPlaceholder = QStringLiteral("********");

QString errorTitle()
{
    return QStringLiteral("Ошибка!");
}

} // namespace

ProtectionSettingsWidget::ProtectionSettingsWidget(QWidget* parent)
    : cSettingsPage(parent, KeyboardTrigger::Release)
    , ui(new Ui::ProtectionSettingsWidget)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ProtectionSettingsWidget"));
    restyleButtons();
    // The model has to exist before reinitList(): the first item added becomes current at once,
    // and the selection slot then asks the model for its key.
    m_model = std::make_unique<cUsersModel>(expertAccess->allUsers());
    reinitList();
    // buttonClicked comes from clicks and not from setChecked(), so showRights() can fill the
    // boxes without being taken for an edit.
    connect(ui->buttonGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
        &ProtectionSettingsWidget::permissionChange);
    watchTextField(ui->password);
}

// Defined here because the header only declares the form and model classes, and unique_ptr needs
// their full types to delete them.
ProtectionSettingsWidget::~ProtectionSettingsWidget() = default;

void ProtectionSettingsWidget::reinitList()
{
    // Clearing a filled selector moves its index to -1, which empties m_current through the slot;
    // the first item added then selects itself. A caller that wants another user selected must set
    // the index after this call.
    ui->usersComboBox->clear();
    for (const Pair& pair : m_model->listed())
        ui->usersComboBox->addItem(pair.first, QVariantList { pair.first, int(pair.second) });
}

bool ProtectionSettingsWidget::currentPair(Pair* pair) const
{
    // With nothing selected the data is invalid and reads as an empty list, so the size test fails
    // too. On false *pair is left as the caller made it.
    const QVariantList data = ui->usersComboBox->currentData().toList();
    if (ui->usersComboBox->currentIndex() < 0 || data.size() != 2)
        return false;
    *pair = Pair(data.at(0).toString(), static_cast<unsigned char>(data.at(1).toInt()));
    return true;
}

// Text and data change together, because currentPair() reads the name from the data and not from
// the text. The index does not move, so m_current stays as it is.
void ProtectionSettingsWidget::setItemPair(int index, const Pair& pair)
{
    ui->usersComboBox->setItemText(index, pair.first);
    ui->usersComboBox->setItemData(index, QVariantList { pair.first, int(pair.second) });
}

void ProtectionSettingsWidget::showRights(unsigned char rights)
{
    // The place in the list is the bit number: channel 1, ustavki 2, view 4, system 8, testing 16,
    // protect 32. Rights 9 (8 + 1) thus check the channel and system boxes. permissionChange()
    // reads the boxes back through the same list, so both must keep the same order or rights would
    // change meaning on the first click.
    const QList<QAbstractButton*> boxes { ui->channelCheck, ui->ustavkiCheck, ui->viewCheck,
        ui->systemCheck, ui->testingCheck, ui->protectCheck };
    for (int bit = 0; bit < boxes.size(); ++bit)
        boxes.at(bit)->setChecked(rights & (1 << bit));
}

void ProtectionSettingsWidget::showPassword()
{
    ui->password->setText(m_current.isEmpty() ? QString() : maskedPlaceholder);
}

void ProtectionSettingsWidget::on_usersComboBox_currentIndexChanged(int)
{
    Pair pair;
    // Reached with index -1 while the selector is being cleared; the empty key then keeps the
    // password, rename and delete actions from touching a user.
    if (!currentPair(&pair)) {
        m_current.clear();
        showPassword();
        showRights(0);
        return;
    }
    // The key is found by name and rights alone, so users alike in both can not be told apart
    // here; on_addButton_clicked() therefore sets m_current itself afterwards.
    m_current = m_model->keyOf(pair);
    showPassword();
    showRights(pair.second);
}

void ProtectionSettingsWidget::permissionChange(QAbstractButton*)
{
    Pair pair;
    if (!currentPair(&pair))
        return;
    if (cUsersModel::isProtected(pair)) {
        // The click has already switched the box, so the stored bits are put back before the
        // message appears.
        showRights(pair.second);
        showInformation(
            errorTitle(), QStringLiteral("Права пользователя \"ЭКСПЕРТ\" не могут быть изменены!"));
        return;
    }
    const QList<QAbstractButton*> boxes { ui->channelCheck, ui->ustavkiCheck, ui->viewCheck,
        ui->systemCheck, ui->testingCheck, ui->protectCheck };
    // The mask is built anew from all six boxes, not by flipping one bit: channel and view checked
    // give 1 + 4 = 5.
    unsigned char rights = 0;
    for (int bit = 0; bit < boxes.size(); ++bit) {
        if (boxes.at(bit)->isChecked())
            rights |= 1 << bit;
    }
    if (m_model->setRights(m_current, pair, rights) == cUsersModel::Done)
        setItemPair(ui->usersComboBox->currentIndex(), Pair(pair.first, rights));
}

QString ProtectionSettingsWidget::enterName(const QString& start)
{
    // Each round starts again from start, not from the refused text. The loop ends only with a
    // name checkName() accepts, so the callers do not check it again.
    for (;;) {
        const QString name = askName(start);
        switch (cUsersModel::checkName(name)) {
        case cUsersModel::EmptyName:
            showInformation(errorTitle(), QStringLiteral("Имя пользователя не может быть пустым!"));
            break;
        case cUsersModel::LongName:
            showInformation(errorTitle(),
                QStringLiteral("Длинное имя пользователя!\nДоступная длина 16 символов."));
            break;
        default:
            return name;
        }
    }
}

void ProtectionSettingsWidget::on_addButton_clicked()
{
    const QString name = enterName(QString());
    QString key;
    // The lambda fills key by reference and the next lines use it, so they rely on run() returning
    // after the work is done.
    cOffGuiThread::run([&] { key = m_model->add(name); });
    reinitList();
    ui->usersComboBox->setCurrentIndex(m_model->listedIndexOf(key));
    // Of several users named so with no rights, the new one is the one edited.
    m_current = key;
    showPassword();
    showRights(0);
}

void ProtectionSettingsWidget::on_changeName_clicked()
{
    Pair pair;
    if (!currentPair(&pair))
        return;
    if (cUsersModel::isProtected(pair)) {
        showInformation(
            errorTitle(), QStringLiteral("Имя пользователя \"ЭКСПЕРТ\" не может быть изменено!"));
        return;
    }
    if (m_current.isEmpty())
        return;
    // The old pair goes to the model along with the key, and the item keeps its rights and takes
    // the new name only after Done.
    const QString name = enterName(pair.first);
    if (m_model->rename(m_current, pair, name) == cUsersModel::Done)
        setItemPair(ui->usersComboBox->currentIndex(), Pair(name, pair.second));
}

void ProtectionSettingsWidget::on_delButton_clicked()
{
    Pair pair;
    const bool selected = currentPair(&pair);
    if (selected && cUsersModel::isProtected(pair)) {
        showInformation(
            errorTitle(), QStringLiteral("Пользователь \"ЭКСПЕРТ\" не может быть удален!"));
        return;
    }
    // Taken before reinitList(), which resets the index. Deleting item 1 of four leaves three and
    // selects the user that moved up to 1; deleting item 3 finds 3 outside the new count and falls
    // back to 0.
    const int position = ui->usersComboBox->currentIndex();
    if (!m_current.isEmpty())
        m_model->remove(m_current, pair);
    reinitList();
    const int count = ui->usersComboBox->count();
    if (count > 0)
        ui->usersComboBox->setCurrentIndex(position >= 0 && position < count ? position : 0);
}

bool ProtectionSettingsWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The keyboard runs to its end inside the filter; the base class then returns false and the
    // release still reaches the field. Without a selected user the field does nothing.
    if (event->type() == QEvent::MouseButtonRelease
        && watched->objectName().contains(QLatin1String("password"))
        && watched->property("enabled").toString() == QLatin1String("true") && !m_current.isEmpty())
        changePassword();
    return QWidget::eventFilter(watched, event);
}

void ProtectionSettingsWidget::changePassword()
{
    const QString typed = askNewPassword();
    if (typed.isEmpty()) {
        showPassword();
        showInformation(errorTitle(), QStringLiteral("Пароль не может быть пустым!"));
        return;
    }
    QString key;
    cUsersModel::Result result = cUsersModel::NoUser;
    cOffGuiThread::run([&] { result = m_model->changePassword(m_current, typed, &key); });
    showPassword();
    if (result == cUsersModel::PasswordRefused) {
        // The same answer whoever holds the text, the user itself included.
        showInformation(
            errorTitle(), QStringLiteral("Введенный пароль не может быть использован!"));
        return;
    }
    // The key handed back replaces the old one, as every later edit of this user goes by
    // m_current.
    if (result == cUsersModel::Done)
        m_current = key;
}

QString ProtectionSettingsWidget::askName(const QString& start)
{
    // The start text and the result pass through static members of keyboard, so the text is set
    // before the keyboard opens and the result is read before another one runs.
    keyboard::olderprop = start;
    keyboard kb(QApplication::activeWindow());
    kb.setWarning(QStringLiteral("Введите имя"), false);
    kb.exec();
    return keyboard::getcustomstring();
}

QString ProtectionSettingsWidget::askNewPassword()
{
    // askName() leaves a user name here, which must not turn up in the password keyboard.
    keyboard::olderprop.clear();
    keyboard kb(this);
    kb.setWarning(QStringLiteral("Введите новый пароль"), true);
    kb.exec();
    const QString typed = keyboard::getcustomstring();
    keyboard::newString.clear(); // the clear text stays nowhere static
    return typed;
}

void ProtectionSettingsWidget::save()
{
    // write() is given no users, so the edited table has to be in the registry before the file is
    // written.
    expertAccess->setUsers(m_model->users());
    reportWrite(cProtectFile::write(),
        QStringLiteral("Ошибка записи в файл пользователей") + cProtectFile::path());
}

void ProtectionSettingsWidget::on_applyButton_clicked()
{
    save();
    emit back();
}

void ProtectionSettingsWidget::on_backButton_clicked()
{
    emit back();
}
