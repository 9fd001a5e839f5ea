#pragma once

#include <QString>

// The maker of the recorder as the recorder reports it: on the controller
// page and to a Modbus master.
class cMaker
{
public:
    cMaker() = delete;

    // The maker's web address, the build setting RAVELSTOCK_WEBSITE.
    static QString webSite();
};
