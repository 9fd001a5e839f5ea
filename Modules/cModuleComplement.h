#pragma once

#include <QByteArray>
#include <QVector>

// The module complement: which module types sit in the six slots, and the
// hand-out of the fixed channel, relay, steel-input and display-board objects
// to the modules found. Runs in the GUI thread (the main window's device timer
// and the steel inputs' pause requests).
//
// cModuleComplement (GUI thread, the core's detection timer every 1000 ms and
// devicesPause): when the types in the slots differ from slotTypes, every
// module's channel and relay lists are emptied, the objects are handed out
// again in slot order (one handOutChannels line per channel kind), the rest
// switched off, the lists refilled, and the new types returned (cRecorderCore
// reports them; the PC link sends them on as "SlotTypes"). A module object
// uses its lists only while it reports the type they were handed out for, so
// values never reach an object of another module. Frequency inputs and analog outputs have one
// handOutChannels line each (6DI6RO: 6 inputs, 4AO: 4 outputs), and the parser one case 4: line for
// listFreq.
class cModuleComplement
{
public:
    cModuleComplement() = delete;

    // One detection step for the edition in force (0 standard, else steel).
    // When the types differ from slotTypes, hands the objects out again,
    // switches off the rest and returns the new types of slots 1 to 6, one
    // byte each; an empty array when nothing changed.
    static QByteArray update(int edition);
    // Suspends (or resumes) the module polls and every display board except
    // the one of steel input num.
    static void pause(int num, bool f);

    // Whether the modules are still being found at start-up: from the first
    // probes until every slot has answered or each has been asked again by
    // its watchdog. Meanwhile a channel not yet handed to a module is not
    // taken as switched off (its tile shows the no-value text). Any thread.
    static bool searching();
    static void setSearching(bool on);
};
