/*
 * Makes a hosted page by name, trying a creator set at run time, then the class table, then a
 * placeholder, so create always has a page to return. Pages of the table are linked while their
 * class is still known, by the linked helper; a page from a set creator is linked afterwards by
 * signature. The set creators live in one table for the whole process, shared by create, has and
 * setCreator.
 */
#include "GUI/cMenuPages.h"

#include "GUI/CountersValueWidget.h"
#include "GUI/ExtDriveWidget.h"
#include "GUI/MnemoSettings.h"
#include "GUI/ProtectionSettingsWidget.h"
#include "GUI/SendModbusTransactionWidget.h"
#include "GUI/analizWidget.h"
#include "GUI/cMenuPageLink.h"
#include "GUI/cMenuPlaceholderPage.h"
#include "GUI/dateTimeWidget.h"
#include "GUI/ethernetSettingsWidget.h"
#include "GUI/extModbusWidget.h"
#include "GUI/factorySetWidget.h"
#include "GUI/graphSettingsWidget.h"
#include "GUI/groupSettingsWidget.h"
#include "GUI/metkaSettingsWidget.h"
#include "GUI/modbusMasterSettingsWidget.h"
#include "GUI/slotInfoWidget.h"

#include <QHash>
#include <QWidget>

namespace {

// A template, because attach needs the page's own class to reach its signals; after the return
// only a QWidget is known. A class without back() does not compile here.
template <class Page> QWidget* linked(Page* page)
{
    cMenuPageLink::attach(page);
    return page;
}

struct PageClass
{
    const char* objectName;
    // A plain function pointer, so the lambdas of the table can capture nothing. The number is the
    // caller's 1-based one, and each line adapts it to its class: metkaSettingsWidget gets n - 1,
    // so field 1 becomes 0, while slotInfoWidget gets it as it is.
    QWidget* (*create)(QWidget* parent, int number);
};

// One line per page class the menu hosts.
const PageClass pageClasses[] = {
    { "analizWidget", [](QWidget* p, int) -> QWidget* { return linked(new analizWidget(p)); } },
    { "CountersValueWidget",
        [](QWidget* p, int) -> QWidget* { return linked(new CountersValueWidget(p)); } },
    { "extDriveWidget", [](QWidget* p, int) -> QWidget* { return linked(new ExtDriveWidget(p)); } },
    { "graphSettingsWidget",
        [](QWidget* p, int) -> QWidget* { return linked(new graphSettingsWidget(p)); } },
    { "dateTimeWidget", [](QWidget* p, int) -> QWidget* { return linked(new dateTimeWidget(p)); } },
    { "modbusMasterSettingsWidget",
        [](QWidget* p, int) -> QWidget* { return linked(new modbusMasterSettingsWidget(p)); } },
    { "slotInfoWidget",
        [](QWidget* p, int n) -> QWidget* { return linked(new slotInfoWidget(p, n)); } },
    { "factorySettingsWidget",
        [](QWidget* p, int) -> QWidget* { return linked(new factorySetWidget(p)); } },
    { "ProtectionSettingsWidget",
        [](QWidget* p, int) -> QWidget* { return linked(new ProtectionSettingsWidget(p)); } },
    { "metkaSettingsWidget",
        [](QWidget* p, int n) -> QWidget* { return linked(new metkaSettingsWidget(p, n - 1)); } },
    { "ethernetSettingsWidget",
        [](QWidget* p, int) -> QWidget* {
            return linked(new ethernetSettingsWidget(QStringLiteral("eth0"), p));
        } },
    { "extModbusWidget",
        [](QWidget* p, int) -> QWidget* { return linked(new extModbusWidget(p)); } },
    { "SendModbusTransactionWidget",
        [](QWidget* p, int) -> QWidget* { return linked(new SendModbusTransactionWidget(p)); } },
    { "groupSettingsWidget",
        [](QWidget* p, int n) -> QWidget* { return linked(new groupSettingsWidget(n, p)); } },
    { "mnemoSettings",
        [](QWidget* p, int n) -> QWidget* { return linked(new MnemoSettings(n, p)); } },
};

// A static inside a function is made on first use, so a creator can be set even before main
// starts.
QHash<QString, cMenuPages::Creator>& overrides()
{
    static QHash<QString, cMenuPages::Creator> table;
    return table;
}

const PageClass* find(const QString& objectName)
{
    for (const PageClass& entry : pageClasses) {
        if (objectName == QLatin1String(entry.objectName))
            return &entry;
    }
    return nullptr;
}

} // namespace

QWidget* cMenuPages::create(const QString& objectName, QWidget* parent, int number)
{
    QWidget* page = nullptr;
    const auto replaced = overrides().constFind(objectName);
    // A set creator hides the table's class completely: if it returns null, the placeholder is
    // made, not the table's page.
    if (replaced != overrides().constEnd())
        page = replaced.value()(parent, number);
    else if (const PageClass* entry = find(objectName))
        page = entry->create(parent, number);
    if (!page)
        return linked(new cMenuPlaceholderPage(objectName, parent));
    // Pages of the table come here already linked, and a set creator may have linked its page
    // itself. A second link would leave of() with two children to choose from.
    if (!cMenuPageLink::of(page))
        cMenuPageLink::attachBySignature(page);
    // The menu's way back is looked up by this name.
    page->setObjectName(objectName);
    return page;
}

// A set creator counts as well as a class of the table. False means create would give a
// placeholder.
bool cMenuPages::has(const QString& objectName)
{
    return overrides().contains(objectName) || find(objectName);
}

// Setting a name again replaces its earlier creator. Pages already made are not touched.
void cMenuPages::setCreator(const QString& objectName, const Creator& creator)
{
    if (creator)
        overrides().insert(objectName, creator);
    else
        overrides().remove(objectName);
}
