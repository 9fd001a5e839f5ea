/*
 * Holds the menu's ways as two constant tables: one of button rows, one of the ways back from
 * hosted pages. The builders to, back and host fill a Row, and the chained modifiers each return a
 * changed copy, so a table line reads as one expression. A lookup goes through rows() from the
 * top: find gives the row to enter by and stops at the first that fits, while shown asks only
 * whether some row makes the button visible. The two questions differ, as a row may hide its
 * button without barring the entry.
 */
#include "GUI/cMenuPageTable.h"

#include "Access/cExpertAccess.h"

#include "GUI/dMenu.h"

namespace {

using Row = cMenuPageTable::Row;
using Step = cMenuPageTable::Step;

// The base of the other two builders. Fields not passed keep the defaults of the struct, so a
// plain row fits both editions and any role and asks no right.
Row to(const char* button, int page, const char* title, Step before = nullptr, Step after = nullptr)
{
    Row row { button, page, title };
    row.before = before;
    row.after = after;
    return row;
}

// Takes no step for after the page is shown. The back flag is what tells a way back from a way
// forward to the same page.
Row back(const char* button, int page, const char* title, Step before = nullptr)
{
    Row row = to(button, page, title, before);
    row.back = true;
    return row;
}

// Such rows all have the same page of the stack, so the hosted name alone tells their targets
// apart. It must be spelled as in hostReturns and in the class table of cMenuPages, since the
// lookups compare the exact text.
Row host(const char* button, const char* hosted, const char* title)
{
    Row row = to(button, dMenu::PageHost, title);
    row.hosted = hosted;
    return row;
}

// These titles are shared by the rows forward, the rows back and the hosted pages' returns, so a
// page has the same heading whichever way it is reached.
const char* const titleSettings = "НАСТРОЙКИ";
const char* const titleWork = "РАБОТА";
const char* const titleSystem = "СИСТЕМА";
const char* const titleConnect = "ТИП СВЯЗИ";
const char* const titleInputs = "ВХОДЫ";
const char* const titleOutputs = "ВЫХОДЫ";
const char* const titleApplications = "ПРИЛОЖЕНИЯ";
const char* const titleDiagnostics = "ДИАГНОСТИКА";
const char* const titleChannelSettings = "НАСТР. КАНАЛОВ";
const char* const titleDevices = "О ПРИБОРЕ";
const char* const titleRelays = "ДИСКРЕТНЫЕ\nВЫХОДЫ";

using M = dMenu;
using T = cMenuPageTable;

// One line per hosted page class (the page itself is made in cMenuPages).
const T::HostReturn hostReturns[] = {
    { "analizWidget", M::PageWork, titleWork, T::HostReturn::None },
    { "CountersValueWidget", M::PageWork, titleWork, T::HostReturn::None },
    { "graphSettingsWidget", M::PageWork, titleWork, T::HostReturn::None },
    { "SendModbusTransactionWidget", M::PageWork, titleWork, T::HostReturn::None },
    { "dateTimeWidget", M::PageSystem, titleSystem, T::HostReturn::None },
    { "extDriveWidget", M::PageSystem, titleSystem, T::HostReturn::None },
    { "factorySettingsWidget", M::PageSystem, titleSystem, T::HostReturn::None },
    { "ProtectionSettingsWidget", M::PageSystem, titleSystem, T::HostReturn::None },
    { "ethernetSettingsWidget", M::PageTypeConnect, titleConnect, T::HostReturn::None },
    { "extModbusWidget", M::PageTypeConnect, titleConnect, T::HostReturn::None },
    { "modbusMasterSettingsWidget", M::PageTypeConnect, titleConnect, T::HostReturn::None },
    { "groupSettingsWidget", M::PageGroup, "ГРУППЫ", T::HostReturn::Groups },
    { "mnemoSettings", M::PageMnemonic, "МНЕМОСХЕМЫ", T::HostReturn::Diagrams },
    { "slotInfoWidget", M::PageDevices, titleDevices, T::HostReturn::SlotModule },
    { "metkaSettingsWidget", M::PageFunctionMetka, "МЕТКИ", T::HostReturn::UserField },
};

// The last comparison sets two yes/no answers side by side. For SteelEdition on a steel device it
// is false == false, which fits; for StandardEdition there it is true == false, which does not.
bool editionFits(cMenuPageTable::Edition edition, bool standardEdition)
{
    return edition == cMenuPageTable::BothEditions
        || (edition == cMenuPageTable::StandardEdition) == standardEdition;
}

} // namespace

// Limits only the visibility: editionEnters stays as it was, so find still returns such a row in
// the other edition. The row it is called on is left unchanged, here and in the other modifiers.
Row Row::shownIn(Edition only) const
{
    Row row = *this;
    row.edition = only;
    return row;
}

// Goes through shownIn, so the button is both hidden and without an entry by this row in the other
// edition. Two rows of one button, each with its own edition, give it two targets.
Row Row::enteredIn(Edition only) const
{
    Row row = shownIn(only);
    row.editionEnters = true;
    return row;
}

// The role is weighed in fits alone. find takes no role, so a row for the master is found whatever
// the line's role is.
Row Row::shownFor(Role only) const
{
    Row row = *this;
    row.role = only;
    return row;
}

// The row has room for one value, so a second call replaces the right rather than adding to it.
Row Row::asks(int right) const
{
    Row row = *this;
    row.permission = right;
    return row;
}

// Both conditions must hold. The role value 2 counts as the master; with 0 the row of bSendModbus
// passes on edition, having none set, but fails on role.
bool Row::fits(bool standardEdition, int rs485Role) const
{
    return editionFits(edition, standardEdition) && (role == AnyRole || rs485Role == 2);
}

// Built on the first call and never changed after, so the pointers that find gives out stay valid
// for the rest of the run. The order of rows matters only among rows of the same button.
const std::vector<Row>& cMenuPageTable::rows()
{
    // Grouped by the page the buttons are on.
    static const std::vector<Row> table = {
        // Page 0.
        to("bWork", M::PageWork, titleWork),
        to("bSettings", M::PageSettings, titleSettings, &M::captionLock),
        to("bAllChannelSettings", M::PageMetrologSettings, titleChannelSettings),
        // Everybody may look at the modules, the journal and the values; only
        // diagnostic mode asks the setpoint right (see offerDiagnosticMode).
        to("bDiagnost", M::PageDiagnost, titleDiagnostics, &M::offerDiagnosticMode),

        // Page 1.
        host("bAnaliz", "analizWidget", "АНАЛИЗ").enteredIn(T::StandardEdition),
        host("countersButton", "CountersValueWidget", "СЧЁТЧИКИ").shownIn(T::StandardEdition),
        host("bModeDiagram", "graphSettingsWidget", "ОТОБРАЖЕНИЕ").shownIn(T::StandardEdition),
        host("bSendModbus", "SendModbusTransactionWidget", "SendModbus").shownFor(T::RtuMaster),
        back("bBack", M::PageMain, ""),

        // Page 2.
        to("bSystem", M::PageSystem, titleSystem, &M::showClearSettings),
        to("bInputs", M::PageInputs, titleInputs).enteredIn(T::StandardEdition),
        to("bInputs", M::PageSteel, "СТАЛЬ", &M::reinitSteelButtons).enteredIn(T::SteelEdition),
        to("bOutputs", M::PageOutputs, titleOutputs, &M::showOutputsByModules),
        to("bTypeConnect", M::PageTypeConnect, titleConnect),
        to("bApplication", M::PageApplications, titleApplications).shownIn(T::StandardEdition),
        to("bFunctionMarker", M::PageFunctionMetka, "МЕТКИ", &M::openUserFields),
        back("bBackFromSettings", M::PageMain, ""),

        // Page 3.
        to("bSetLight", M::PageLight, "ЯРКОСТЬ"),
        host("bEditDataTime", "dateTimeWidget", "ДАТА/ВРЕМЯ"),
        host("bOptions", "factorySettingsWidget", "ЗАВ. ПАРАМ."),
        host("bProtect", "ProtectionSettingsWidget", "ЗАЩИТА").asks(cExpertAccess::RightProtection),
        host("bExtMemory", "extDriveWidget", "НАКОПИТЕЛИ"),
        back("bBackFromSystem", M::PageSettings, titleSettings),

        // Page 4.
        to("bAnalog", M::PageChannels, "АНАЛОГ. ВХОДЫ", nullptr, &M::reinitChannelButtons),
        to("bDigitals", M::PageListFreq, "ДИСКР. ВХОДЫ", &M::reinitFreqButtons),
        back("bBackFromInputs", M::PageSettings, titleSettings),

        // Pages 5 and 25.
        back("bBackChannels", M::PageInputs, titleInputs),
        back("bBackListFreq", M::PageInputs, titleInputs),

        // Page 6.
        to("bMath", M::PageMath, "МАТЕМАТИКА", &M::reinitMathButtons),
        to("bMbChannels", M::PageMbChannels, "MODBUS\nКАНАЛЫ", nullptr, &M::reinitModbusButtons)
            .shownFor(T::RtuMaster),
        to("bUstavki", M::PageUstavki, "УСТАВКИ", &M::reinitUstavkaButtons),
        to("bGroups", M::PageGroup, "ГРУППЫ", &M::reinitGroupButtons),
        to("bMnemonicDiagram", M::PageMnemonic, "МНЕМОСХЕМЫ", &M::refreshDiagrams),
        back("bBackApplications", M::PageSettings, titleSettings),

        // Pages 7, 13, 16, 17 and 18.
        back("bBackUstavki", M::PageApplications, titleApplications),
        back("bBacMnemonic", M::PageApplications, titleApplications, &M::refreshDiagrams),
        back("bBackMath", M::PageApplications, titleApplications),
        back("bBackGroup", M::PageApplications, titleApplications),
        back("bBackModbusChannel", M::PageApplications, titleApplications),

        // Page 8.
        to("bListDiagnostics", M::PageListDiagnostics, "ЖУРНАЛ", &M::startJournalLoad,
            &M::loadJournal),
        to("bDevices", M::PageDevices, titleDevices, &M::watchModules),
        to("bMeasuredValue", M::PageMeasure, "ИЗМЕРЕНИЯ", &M::startMeasures),
        to("bModeling", M::PageModeling, "МОДЕЛИР.", &M::startModeling)
            .asks(cExpertAccess::RightModelling),
        back("bBackDiagnostika", M::PageMain, ""),

        // Page 10.
        to("bAnalogOutputs", M::PageAnalogOut, "АНАЛОГОВЫЕ\nВЫХОДЫ", &M::reinitAnalogOutButtons),
        to("bDigitalOutputs", M::PageDigitalOutputs, titleRelays, &M::reinitRelayButtons),
        back("bBackFromOutputs", M::PageSettings, titleSettings),

        // Pages 11, 12, 14 and 15.
        back("bBackAnalog", M::PageOutputs, titleOutputs),
        back("bBackSteel", M::PageSettings, titleSettings),
        back("bBackDigitOutputs", M::PageOutputs, titleOutputs),
        back(
            "bBackDigitOutputSettings", M::PageDigitalOutputs, titleRelays, &M::reinitRelayButtons),

        // Page 19 and 26.
        to("bDevicesMain", M::PageRavelstockInfo, "КОНТРОЛЛЕР", &M::watchController),
        back("bBackDevices", M::PageDiagnost, titleDiagnostics, &M::unwatchModules),
        back("bBackDevice_2", M::PageDevices, titleDevices, &M::leaveController),

        // Page 20.
        back("bBackLight", M::PageSystem, titleSystem),

        // Pages 21, 22 and 23.
        back("bBackListDiagnostics", M::PageDiagnost, titleDiagnostics),
        back("bBackMeasure", M::PageDiagnost, titleDiagnostics, &M::stopMeasures),
        back("bBackModeling", M::PageDiagnost, titleDiagnostics, &M::stopModeling),

        // Page 24. The ethernet page's creator in cMenuPages gives it "eth0".
        host("bEthernet", "ethernetSettingsWidget", "ETHERNET"),
        host("bModbusSlave", "extModbusWidget", "MODBUS SLAVE"),
        host("bModbusMaster", "modbusMasterSettingsWidget", "MODBUS MASTER").shownFor(T::RtuMaster),
        back("bBackTypeConnect", M::PageSettings, titleSettings),

        // Pages 27 and 28.
        to("bOnGroupSettings", M::PageOnGroupSettings, "ГРУППОВАЯ НАСТР.",
            &M::buildGroupSettingsList),
        back("bBackMenu", M::PageMain, ""),
        back("bBackOnGroupSettings", M::PageMetrologSettings, titleChannelSettings),

        // Page 29.
        back("bBackFunctionMetka", M::PageSettings, titleSettings, &M::closeUserFields),
    };
    return table;
}

// Example: bInputs has two rows. On a steel device the first, for the standard edition, is passed
// over and the second leads to PageSteel; on a standard device the first is taken at once. bAnaliz
// has a single row, for the standard edition, so on a steel device the result is null.
const Row* cMenuPageTable::find(const QString& button, bool standardEdition)
{
    for (const Row& row : rows()) {
        if (button != QLatin1String(row.button))
            continue;
        // A row made with shownIn has editionEnters false and is taken in either edition:
        // countersButton is found on a steel device although shown hides it there.
        if (!row.editionEnters || editionFits(row.edition, standardEdition))
            return &row;
    }
    return nullptr;
}

// One fitting row is enough, so bInputs is visible in both editions by one or the other of its
// rows. A button without a row gives false too, just as a hidden one does; a caller that must tell
// them apart has to look in rows() for itself.
bool cMenuPageTable::shown(const QString& button, bool standardEdition, int rs485Role)
{
    for (const Row& row : rows()) {
        if (button == QLatin1String(row.button) && row.fits(standardEdition, rs485Role))
            return true;
    }
    return false;
}

// The names in the table are unique, so the first match is the only one. The entries whose extra
// is not None have no host row in rows(): these pages are not entered by a row of the button
// table, yet their way back is kept here with the rest.
const cMenuPageTable::HostReturn* cMenuPageTable::hostReturn(const QString& objectName)
{
    for (const HostReturn& entry : hostReturns) {
        if (objectName == QLatin1String(entry.objectName))
            return &entry;
    }
    return nullptr;
}
