// Where the port names of the settings table lead on this machine. "COM1".."COM4"
// open /dev/ttyS0../dev/ttyS3 unless start-up maps them elsewhere, to a USB adapter
// (/dev/ttyUSB0, or its stable /dev/serial/by-id/... name) or to the simulated unit's
// pseudo-terminal. vennix-cli and the desktop application set the mapping before any
// port is opened, from, strongest first: their --com1 / --com2 options, the
// environment (VENNIX_COM1, VENNIX_COM2), the settings the desktop application keeps
// (group "Ports", keys "COM1", "COM2"); SerialPort::Open reads it.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Help lines for the port options, for the executables' --help.
inline constexpr const char* kPortOptionsHelp =
    "  --com1 DEVICE   serial device used as COM1 (else $VENNIX_COM1, else the\n"
    "                  saved setting Ports/COM1, else /dev/ttyS0)\n"
    "  --com2 DEVICE   serial device used as COM2 (else $VENNIX_COM2, else the\n"
    "                  saved setting Ports/COM2, else /dev/ttyS1)\n";

// Where a port's device came from, strongest first.
enum class PortSource { CommandLine, Environment, Settings, Default };

// Maps port index `portIndex` (0 is COM1) to the device path `device`; an empty
// `device` restores the default. Indices outside the port table are ignored.
void SetPortDevice(int portIndex, std::string device, PortSource source = PortSource::CommandLine);

// Where the device of `portIndex` came from (Default for an index outside the table).
PortSource PortDeviceSource(int portIndex);
const char* PortSourceName(PortSource source); // "command line", "environment", ...

// Maps COM1 and COM2 where the command line left them alone: from `environment`
// (asked for "VENNIX_COM1", "VENNIX_COM2"), else from `settings` (asked for "COM1",
// "COM2" of the group "Ports"); a lookup answers "" for nothing there.
using SettingLookup = std::function<std::string(const std::string& key)>;
void MapPortsFrom(const SettingLookup& environment, const SettingLookup& settings);

// The device path that SerialPort::Open uses for port index `portIndex`; empty for an
// index outside the port table.
std::string PortDevicePath(int portIndex);

// Takes the port options out of `args` (the command line without the program name):
// "--com1 DEVICE", "--com2 DEVICE", "--com1=DEVICE", "--com2=DEVICE"; nothing after
// "--" is looked at. Returns true and maps each port found (the last one given wins).
// When an option lacks its device, returns false with a one-line message in `error`
// for the user, and maps nothing.
bool ParsePortOptions(std::vector<std::string>& args, std::string& error);
