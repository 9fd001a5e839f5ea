#include "GUI/cMenuPages.h"

#include "GUI/CountersValueWidget.h"
#include "GUI/ExtDriveWidget.h"
#include "GUI/MnemoSettings.h"
#include "GUI/analizWidget.h"
#include "GUI/cMenuPlaceholderPage.h"
#include "GUI/ProtectionSettingsWidget.h"
#include "GUI/dateTimeWidget.h"
#include "GUI/factorySetWidget.h"
#include "GUI/SendModbusTransactionWidget.h"
#include "GUI/ethernetSettingsWidget.h"
#include "GUI/extModbusWidget.h"
#include "GUI/graphSettingsWidget.h"
#include "GUI/metkaSettingsWidget.h"
#include "GUI/groupSettingsWidget.h"
#include "GUI/modbusMasterSettingsWidget.h"
#include "GUI/slotInfoWidget.h"

#include <QHash>
#include <QWidget>

namespace {

struct PageClass
{
    const char* objectName;
    QWidget* (*create)(QWidget* parent, int number);
};

// One line per page class the menu hosts.
const PageClass pageClasses[] = {
    { "analizWidget", [](QWidget* p, int) -> QWidget* { return new analizWidget(p); } },
    { "CountersValueWidget", [](QWidget* p, int) -> QWidget* { return new CountersValueWidget(p); } },
    { "extDriveWidget", [](QWidget* p, int) -> QWidget* { return new ExtDriveWidget(p); } },
    { "graphSettingsWidget", [](QWidget* p, int) -> QWidget* { return new graphSettingsWidget(p); } },
    { "dateTimeWidget", [](QWidget* p, int) -> QWidget* { return new dateTimeWidget(p); } },
    { "modbusMasterSettingsWidget", [](QWidget* p, int) -> QWidget* { return new modbusMasterSettingsWidget(p); } },
    { "slotInfoWidget", [](QWidget* p, int n) -> QWidget* { return new slotInfoWidget(p, n); } },
    { "factorySettingsWidget", [](QWidget* p, int) -> QWidget* { return new factorySetWidget(p); } },
    { "ProtectionSettingsWidget", [](QWidget* p, int) -> QWidget* { return new ProtectionSettingsWidget(p); } },
    { "metkaSettingsWidget", [](QWidget* p, int n) -> QWidget* { return new metkaSettingsWidget(p, n - 1); } },
    { "ethernetSettingsWidget", [](QWidget* p, int) -> QWidget* { return new ethernetSettingsWidget(QStringLiteral("eth0"), p); } },
    { "extModbusWidget", [](QWidget* p, int) -> QWidget* { return new extModbusWidget(p); } },
    { "SendModbusTransactionWidget", [](QWidget* p, int) -> QWidget* { return new SendModbusTransactionWidget(p); } },
    { "groupSettingsWidget", [](QWidget* p, int n) -> QWidget* { return new groupSettingsWidget(n, p); } },
    { "mnemoSettings", [](QWidget* p, int n) -> QWidget* { return new MnemoSettings(n, p); } },
};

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
    if (replaced != overrides().constEnd())
        page = replaced.value()(parent, number);
    else if (const PageClass* entry = find(objectName))
        page = entry->create(parent, number);
    if (!page)
        return new cMenuPlaceholderPage(objectName, parent);
    // The menu's way back is looked up by this name.
    page->setObjectName(objectName);
    return page;
}

bool cMenuPages::has(const QString& objectName)
{
    return overrides().contains(objectName) || find(objectName);
}

void cMenuPages::setCreator(const QString& objectName, const Creator& creator)
{
    if (creator)
        overrides().insert(objectName, creator);
    else
        overrides().remove(objectName);
}
