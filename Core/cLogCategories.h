#pragma once

#include <QLoggingCategory>

// The program's diagnostic output, one category per folder, so a field
// engineer can switch a part on or off (QT_LOGGING_RULES, e.g.
// "ravelstock.extmodbus.debug=false"). The event log (cLogger) is apart.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcDrivers)
Q_DECLARE_LOGGING_CATEGORY(lcLookup)
Q_DECLARE_LOGGING_CATEGORY(lcAccess)
Q_DECLARE_LOGGING_CATEGORY(lcChannels)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcArchive)
Q_DECLARE_LOGGING_CATEGORY(lcUsb)
Q_DECLARE_LOGGING_CATEGORY(lcModules)
Q_DECLARE_LOGGING_CATEGORY(lcExtModbus)
Q_DECLARE_LOGGING_CATEGORY(lcPcLink)
Q_DECLARE_LOGGING_CATEGORY(lcGrafika)
Q_DECLARE_LOGGING_CATEGORY(lcGui)
Q_DECLARE_LOGGING_CATEGORY(lcPrint)
