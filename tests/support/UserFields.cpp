/*
 * Rebuilds the global list of marker fields from scratch; the list's raw pointers are deleted here
 * before it is emptied.
 */
#include "support/UserFields.h"

#include "Core/Metka.h"
#include "Core/registry.h"

void makeUserFields()
{
    dropUserFields();
    for (int i = 0; i < 4; ++i) {
        auto* field = new Metka;
        field->number = i + 1;
        field->resetToDefaults();
        listUserField.append(field);
    }
}

void dropUserFields()
{
    qDeleteAll(listUserField);
    listUserField.clear();
}
