#pragma once

#include <QString>

#include <functional>

class QWidget;

// The pages of other subsystems that the service menu shows on its host page,
// made by object name. A page class joins with one line in the table of
// cMenuPages.cpp:
//
//     { "dateTimeWidget", [](QWidget* p, int) -> QWidget* { return new dateTimeWidget(p); } },
//
// The number is the 1-based group, diagram, slot or field number of the pages
// that take one (groupSettingsWidget, mnemoSettings, slotInfoWidget,
// metkaSettingsWidget); the others ignore it. Every page made here has the
// object name it was asked for, a signal back() and a cMenuPageLink, through
// which the menu connects to it. A name without a class
// (yet) gets a cMenuPlaceholderPage of that name, so the menu's way there and
// back works before the page exists.
class cMenuPages
{
public:
    using Creator = std::function<QWidget*(QWidget* parent, int number)>;

    static QWidget* create(const QString& objectName, QWidget* parent, int number = 0);
    // Whether a real page class is known for the name.
    static bool has(const QString& objectName);

    // Tests: replaces the page made for a name; an empty creator restores the
    // table's.
    static void setCreator(const QString& objectName, const Creator& creator);
};
