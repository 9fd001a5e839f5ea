#pragma once

#include "Core/InputTypes.h"

// Adding and deleting computed channels, Modbus channels, setpoints, groups
// and diagrams at run time, for the menu and the PC link alike.
//
// An add appends a new object with its default name at the end of its list
// while the list is below its limit (8 computed, 6 Modbus channels, 80
// setpoints, 10 groups, 10 diagrams) and returns false, adding nothing, at
// the limit. A new channel is numbered by its position; a new setpoint is on.
//
// Deleting a computed channel, a Modbus channel or a setpoint:
// Everything else names these objects by their list position, so a delete
// moves every later object one place up: the references are moved with them
// (setpoint channels, analog output sources, group places, computed-channel
// argument rows, the discrete inputs' computed channel and setpoint, the
// diagram elements), and a reference to the deleted object becomes none.
// The object itself goes through cChannelLists::retire, which switches it off
// first, so a setpoint gives up its relay.
//
// Each call returns false, changing nothing, when the index names no object:
// the caller then tells the PC nothing. GUI thread; the caller holds no
// registry mutex.
class cListChanges
{
public:
    cListChanges() = delete;

    // The lists' limits; the settings file refuses larger counts.
    static constexpr int maxMath = 8;
    static constexpr int maxModbus = 6;
    static constexpr int maxUstavki = 80;
    static constexpr int maxGroups = 10;
    static constexpr int maxMnemo = 10;

    // TypeMath ("Math n") or TypeModbus ("Modbus n").
    static bool addChannel(InputTypes kind);
    static bool addSetpoint(); // "Limit n"
    static bool addGroup(); // "Group n", enabled, eight empty places
    static bool addDiagram();

    // TypeMath or TypeModbus.
    static bool removeChannel(InputTypes kind, int index);
    // After a computed or Modbus channel at `index` left its list another way
    // (a dialog removes its own channel by identity): the references by
    // position follow.
    static void channelRemoved(InputTypes kind, int index);
    static bool removeSetpoint(int index);

    // A position after the object at `removed` left its list: -1 for the
    // removed one itself, one less for those behind it, others unchanged.
    static int shifted(int position, int removed);
};
