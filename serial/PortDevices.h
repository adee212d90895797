// Where the port names of the settings table lead on this machine. "COM1".."COM4"
// open /dev/ttyS0../dev/ttyS3 unless start-up maps them elsewhere, to a USB adapter
// (/dev/ttyUSB0) or to the simulated unit's pseudo-terminal. vennix-cli and the
// desktop application set the mapping from their --com1 / --com2 options before any
// port is opened; SerialPort::Open reads it.
#pragma once

#include <string>
#include <vector>

// Help lines for the port options, for the executables' --help.
inline constexpr const char* kPortOptionsHelp =
    "  --com1 DEVICE   serial device used as COM1 (default /dev/ttyS0)\n"
    "  --com2 DEVICE   serial device used as COM2 (default /dev/ttyS1)\n";

// Maps port index `portIndex` (0 is COM1) to the device path `device`; an empty
// `device` restores the default. Indices outside the port table are ignored.
void SetPortDevice(int portIndex, std::string device);

// The device path that SerialPort::Open uses for port index `portIndex`; empty for an
// index outside the port table.
std::string PortDevicePath(int portIndex);

// Takes the port options out of `args` (the command line without the program name):
// "--com1 DEVICE", "--com2 DEVICE", "--com1=DEVICE", "--com2=DEVICE"; nothing after
// "--" is looked at. Returns true and maps each port found (the last one given wins).
// When an option lacks its device, returns false with a one-line message in `error`
// for the user, and maps nothing.
bool ParsePortOptions(std::vector<std::string>& args, std::string& error);
