/*
 * Gives the marker user fields in listUserField a life tied to the menu page or the marker screen
 * that shows them. Opening the page builds one field per button, reads the stored settings over
 * the defaults, then wires and captions the buttons; closing undoes both. A button's trailing
 * digit is its id, and field id sits at position id - 1 of the shared list, so the buttons must be
 * numbered from 1 without gaps.
 */
#include "GUI/cMenuUserFields.h"

#include "Core/Metka.h"
#include "Core/registry.h"
#include "GUI/metkaCreatingDialog.h"
#include "GUI/metkaSettingsWidget.h"
#include "Grafika/wButtonStyled.h"
#include "Settings/cSettingsLoader.h"

#include <QRegularExpression>

namespace {

// The number at the end of a button's object name ("bUserField3" -> 3).
int trailingDigit(const QObject* object)
{
    const QString name = object->objectName();
    return name.isEmpty() ? 0 : name.right(1).toInt();
}

} // namespace

cMenuUserFields::cMenuUserFields(QWidget* fields, QWidget* menu)
    : m_fields(fields)
    , m_menu(menu)
{
}

void cMenuUserFields::openUserFields()
{
    // The fields come first because the captions below read their names.
    makeUserFields(userFieldButtons().size());
    connectUserFieldButtons(true);
    captionUserFieldButtons();
}

void cMenuUserFields::closeUserFields()
{
    connectUserFieldButtons(false);
    deleteUserFields();
}

QList<wButtonStyled*> cMenuUserFields::userFieldButtons() const
{
    // One digit must end the name: "bUserField3" matches and "bUserField12" does not, so
    // trailingDigit() gets the whole number from the last character.
    static const QRegularExpression pattern(QStringLiteral("bUserField\\d$"));
    return m_fields->findChildren<wButtonStyled*>(pattern);
}

void cMenuUserFields::captionUserFieldButtons()
{
    for (wButtonStyled* b : userFieldButtons()) {
        b->id = trailingDigit(b);
        // value() gives null outside the list, so a button with id 0 (position -1) keeps its
        // caption.
        const Metka* field = listUserField.value(b->id - 1);
        if (!field)
            continue;
        b->setText(QStringLiteral("ПОЛЕ №") + QString::number(b->id) + QStringLiteral(" | ")
            + field->name);
    }
}

void cMenuUserFields::deleteUserFields()
{
    qDeleteAll(listUserField);
    listUserField.clear();
}

void cMenuUserFields::makeUserFields(int count)
{
    // Without this a second opening would append to the old fields and shift every position.
    deleteUserFields();
    for (int i = 0; i < count; ++i) {
        auto* field = new Metka;
        listUserField.append(field);
        field->number = i + 1;
        metkaSettingsWidget::setDefaultDataUserField(field);
    }
    // Main file, then its backup; either way the main file is rewritten and
    // a failure logged (8, 4).
    cSettingsLoader::load(cSettingsLoader::metkaOptions());
}

void cMenuUserFields::connectUserFieldButtons(bool on)
{
    for (wButtonStyled* b : userFieldButtons()) {
        b->id = trailingDigit(b);
        // UniqueConnection keeps a page opened twice without a close from handling one click
        // twice.
        if (on)
            connect(b, qOverload<int>(&wButtonStyled::clicked), this,
                &cMenuUserFields::openFunctionMarkerSettings, Qt::UniqueConnection);
        else
            disconnect(b, qOverload<int>(&wButtonStyled::clicked), this,
                &cMenuUserFields::openFunctionMarkerSettings);
    }
}

void cMenuUserFields::openFunctionMarkerSettings(int n)
{
    emit hostRequested(
        QStringLiteral("metkaSettingsWidget"), QStringLiteral("ПОЛЕ №") + QString::number(n), n);
}

void cMenuUserFields::openMarkerScreen()
{
    // The screen gets its own four fields; whatever the list held before is deleted first.
    makeUserFields(4);
    metkaCreatingDialog screen(m_menu);
    if (screen.exec() == 1)
        emit accessMayHaveChanged();
    // Closed some other way (Escape): the fields must not outlive the screen,
    // the PC link takes them for an open marker screen.
    deleteUserFields();
}
