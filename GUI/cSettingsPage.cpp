/*
 * Gives settings pages their on-screen keyboard, file write reports and modal boxes. A watched
 * field's mouse event arrives in eventFilter(), which may run editText() before the field itself
 * sees the event. File results go through reportWrite(), which shows a failure box but hands the
 * caller the unchanged result. Both box methods build through makeBox() and block until answered.
 */
#include "GUI/cSettingsPage.h"

#include "CommunicatePC/cMenuMessages.h"
#include "Core/cRankedMutex.h"
#include "Core/cSystemOptions.h"
#include "GUI/keyboard.h"
#include "Grafika/cMessageBox.h"
#include "Grafika/wButtonStyled.h"
#include "Settings/cFileManager.h"
#include "Settings/cSystemOptionsFile.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QScopedPointer>

cSettingsPage::cSettingsPage(QWidget* parent, KeyboardTrigger trigger)
    : QWidget(parent)
    , m_trigger(trigger)
{
}

cSettingsPage::~cSettingsPage() = default;

void cSettingsPage::restyleButtons()
{
    const QList<wButtonStyled*> buttons = findChildren<wButtonStyled*>();
    for (wButtonStyled* b : buttons) {
        b->setColorText(QColor(255, 255, 255));
        b->setColorBg(QColor(43, 62, 76));
        b->setAlignLeft();
    }
}

void cSettingsPage::watchTextField(QLineEdit* field)
{
    if (field)
        field->installEventFilter(this);
}

void cSettingsPage::watchNumberBox(QAbstractSpinBox* box)
{
    // Clicks in the number go to the spin box's inner QLineEdit, not to the box, so the filter is
    // put there. If no such child is found, watchTextField() ignores the null.
    if (box)
        watchTextField(box->findChild<QLineEdit*>());
}

bool cSettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type wanted = m_trigger == KeyboardTrigger::Press ? QEvent::MouseButtonPress
                                                                    : QEvent::MouseButtonRelease;
    // The class name is compared exactly, so a subclass of QLineEdit is passed over, which a
    // qobject_cast would not do. The boolean property reads as "true" only while the field and its
    // parents are enabled.
    if (event->type() == wanted
        && QLatin1String(watched->metaObject()->className()) == QLatin1String("QLineEdit")
        && watched->property("enabled").toString() == QLatin1String("true"))
        editText(static_cast<QLineEdit*>(watched));
    return QWidget::eventFilter(watched, event);
}

void cSettingsPage::editText(QLineEdit* field)
{
    keyboard::editField(field, this);
    field->setProperty("value", keyboard::getcustomstring());
}

int cSettingsPage::reportWrite(int result, const QString& failureText)
{
    if (cFileManager::reportWrite(result, failureText) != 0)
        showInformation(QStringLiteral("Ошибка!"), failureText);
    return result;
}

int cSettingsPage::writeSystemOptions()
{
    int written;
    {
        // The lock covers the write alone: the failure box runs a modal loop and must not hold
        // mSysOpt meanwhile.
        cRankedLocker locker(&mSysOpt);
        written = cSystemOptionsFile::write(cSystemOptionsFile::path(), &systemOptions);
    }
    return reportWrite(written,
        QStringLiteral("Ошибка записи в файл системных настроек") + cSystemOptionsFile::path());
}

void cSettingsPage::sendToPc(const QByteArray& message)
{
    cMenuMessages::send(message);
}

QMessageBox* cSettingsPage::makeBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons)
{
    // The caller owns the box; both callers here free it through QScopedPointer rather than leave
    // it to the parent.
    return new cMessageBox(icon, title, text, buttons, parent);
}

bool cSettingsPage::askQuestion(const QString& title, const QString& text)
{
    QScopedPointer<QMessageBox> box(
        makeBox(this, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No));
    box->setDefaultButton(QMessageBox::No);
    return box->exec() == QMessageBox::Yes;
}

void cSettingsPage::showInformation(const QString& title, const QString& text)
{
    QScopedPointer<QMessageBox> box(
        makeBox(this, QMessageBox::Information, title, text, QMessageBox::Ok));
    box->exec();
}
