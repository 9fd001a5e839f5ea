/*
 * Shows a settings dialog whose PC output is appended to the caller's byte array, which must live
 * as long as the dialog may send.
 */
#include "support/DialogRun.h"

#include "GUI/cSettingsDialogFrame.h"
#include "Grafika/wButtonStyled.h"

#include <QtTest>

void DialogRun::open(cSettingsDialogFrame& d, QByteArray* pc)
{
    auto s = cSettingsDialogFrame::Services::standard();
    s.sendToPc = [pc](QByteArray& m) { *pc += m; };
    d.setServices(s);
    d.show();
}

void DialogRun::save(cSettingsDialogFrame& d, QByteArray* pc)
{
    open(d, pc);
    d.findChild<wButtonStyled*>("saveButton")->click();
    // A failed check returns from save() only, not from the caller.
    QVERIFY(d.isClosing());
    QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), 5000);
}
