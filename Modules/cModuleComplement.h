#pragma once

#include <QByteArray>
#include <QVector>

// The module complement: which module types sit in the six slots, and the
// hand-out of the fixed channel, relay, steel-input and display-board objects
// to the modules found. Runs in the GUI thread (the main window's device timer
// and the steel inputs' pause requests).
class cModuleComplement
{
public:
    cModuleComplement() = delete;

    // One detection step for the edition in force (0 standard, else steel).
    // When the types differ from slotTypes, hands the objects out again,
    // switches off the rest and sends the "SlotTypes" message to a connected
    // PC; returns the message then, else an empty array.
    static QByteArray update(int edition);
    // Suspends (or resumes) the module polls and every display board except
    // the one of steel input num.
    static void pause(int num, bool f);

    // The PC-link message announcing the module types of slots 1 to 6.
    static QByteArray slotTypesMessage(const QByteArray& types);
};
