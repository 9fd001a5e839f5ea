#pragma once

#include <cstdint>
#include <functional>

// driverspi (free functions, one thread): spidev transfers on the profile's
// spiDevice0/spiDevice1 (any failure ends the program through pabort) and sysfs
// GPIO pins under gpioFolder (export, direction, value, edge poll; failures
// return -1 with a line on standard error). Paths resolve under the platform
// root; setGpioExportHook lets a test play the kernel on a fake sysfs tree.
// Nothing in the recorder calls it.

// Direct access to the board's SPI controller (spidev) and to general-purpose
// pins (sysfs GPIO), as free functions over the board profile's paths under
// the platform root. Nothing in the recorder calls it: the slot modules are on
// the serial bus. One thread only; messages go to standard error.

// Chooses the SPI device for chip select 0 or 1 and keeps the settings; any
// other chip select ends the program through pabort.
void spi_init(int cs, uint8_t mode, uint8_t bits, uint32_t speed);
// One full-duplex transfer of `length` bytes; returns the bytes moved. Any
// failure (device, settings, transfer) ends the program through pabort.
int spi_trans(const uint8_t* tx, uint8_t* rx, uint16_t length);

// Makes sure the pin's sysfs node exists (exporting it when not): 0 or -1.
int initPin(int pin);
// Output: writes "out" and the value. 0, or -1 when the pin cannot be set up
// or written.
int setPin(int pin, uint8_t value);
// Input: writes "in" and reads the value: 0 or 1, -1 on failure.
int getPin(int pin);
// Input with edge events: an open descriptor of the pin's "value" file with a
// pending event cleared, or -1.
int setPoll(int pin, const char* edge);
// Waits (up to 100000000 ms) for an edge on a setPoll descriptor: the digit
// read, or -1.
int getPoll(int fd);

// Writes the message with the system's error text and again on its own, then
// ends the program abnormally.
[[noreturn]] void pabort(const char* message);

// For tests on a fake sysfs tree: called right after a pin number has been
// written to "export", where the kernel would create the pin's node.
void setGpioExportHook(std::function<void(int pin)> hook);
