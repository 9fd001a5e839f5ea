#pragma once

// Deletes the setpoint, module, relay, analog input, steel and display board objects a
// test put into the registry and empties those lists and slotTypes, so the
// next test starts from the state before the main window was built.
void deleteRegistryObjects();
