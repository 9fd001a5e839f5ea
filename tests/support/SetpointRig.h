#pragma once

// Registry contents for setpoint tests: relays on a present module and analog
// inputs whose value the test sets. deleteRegistryObjects() removes them.
namespace SetpointRig {
// Appends n enabled relays (slot 1, numbers 0..n-1) to listRelays.
void addRelays(int n);
// Appends n enabled analog inputs reading 0 to listAnalogIn.
void addInputs(int n);
// Sets the value an analog input reports.
void setValue(int input, double v);
} // namespace SetpointRig
