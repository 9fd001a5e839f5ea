#pragma once

#include <QString>

#include <vector>

class dMenu;

// The service menu's pages as rows, found by the object name of the button
// that leads there. A row gives the page of the stack shown (dMenu::Page) or
// the page of another subsystem hosted on page 9 (made by name in
// cMenuPages), the title, the right asked before entry, the edition and the
// RS-485 role that show the button, and the menu's own steps just before and
// after the page is shown. A way forward first shows or hides the buttons of
// the page it opens by their rows; a way back shows the page as it was left.
//
// The way back from a hosted page is found by the page's object name.
class cMenuPageTable
{
public:
    enum Edition { BothEditions, StandardEdition, SteelEdition };
    // RtuMaster: the button shows only while the RS-485 line is the master.
    enum Role { AnyRole, RtuMaster };
    using Step = void (dMenu::*)();

    struct Row
    {
        const char* button;
        int page;
        const char* title;
        const char* hosted = nullptr;
        int permission = 0;
        Edition edition = BothEditions;
        // The edition also decides the entry: in the other edition the
        // button leads nowhere (or by another row).
        bool editionEnters = false;
        Role role = AnyRole;
        bool back = false;
        Step before = nullptr;
        Step after = nullptr;

        Row shownIn(Edition only) const;
        Row enteredIn(Edition only) const;
        Row shownFor(Role only) const;
        Row asks(int right) const;
        // Whether the row, at all, hides its button in some edition or role.
        bool restricts() const { return edition != BothEditions || role != AnyRole; }
        bool fits(bool standardEdition, int rs485Role) const;
    };

    struct HostReturn
    {
        enum Extra { None, Groups, Diagrams, SlotModule, UserField };
        const char* objectName;
        int page;
        const char* title;
        Extra extra;
    };

    static const std::vector<Row>& rows();
    // The row the button leads by in that edition; null when none.
    static const Row* find(const QString& button, bool standardEdition);
    // Whether any row of the button shows it.
    static bool shown(const QString& button, bool standardEdition, int rs485Role);
    // Null for a page of no known way back.
    static const HostReturn* hostReturn(const QString& objectName);
};
