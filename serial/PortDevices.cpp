/*
 * Keeps a process-wide table of device paths for COM1..COM4, each with where it came from, behind
 * one mutex. ParsePortOptions records command-line choices first; MapPortsFrom then fills COM1 and
 * COM2 from the environment or the settings, skipping ports the command line set, so it must run
 * after parsing to keep the command line strongest. PortDevicePath reads the table when a port
 * opens, falling back to /dev/ttyS<index>.
 */
#include "serial/PortDevices.h"

#include <array>
#include <mutex>
#include <string_view>
#include <utility>

namespace {

constexpr int kPortCount = 4; // COM1..COM4, as in the port table

std::mutex g_portDevicesLock;
std::array<std::string, kPortCount> g_portDevices; // empty: the default device
std::array<PortSource, kPortCount> g_portSources{PortSource::Default, PortSource::Default,
                                                 PortSource::Default, PortSource::Default};

// "--com1" -> 0, "--com2" -> 1, anything else -> -1.
int PortOptionIndex(std::string_view name) {
    if (name == "--com1")
        return 0;
    if (name == "--com2")
        return 1;
    return -1;
}

} // namespace

void SetPortDevice(int portIndex, std::string device, PortSource source) {
    if (portIndex < 0 || portIndex >= kPortCount)
        return;
    std::lock_guard lock(g_portDevicesLock);
    // Read before the move below empties `device`; an empty path counts as Default whatever source
    // is passed.
    g_portSources[portIndex] = device.empty() ? PortSource::Default : source;
    g_portDevices[portIndex] = std::move(device);
}

PortSource PortDeviceSource(int portIndex) {
    if (portIndex < 0 || portIndex >= kPortCount)
        return PortSource::Default;
    std::lock_guard lock(g_portDevicesLock);
    return g_portSources[portIndex];
}

const char* PortSourceName(PortSource source) {
    switch (source) {
    case PortSource::CommandLine:
        return "command line";
    case PortSource::Environment:
        return "environment";
    case PortSource::Settings:
        return "settings";
    case PortSource::Default:
        break;
    }
    return "default";
}

void MapPortsFrom(const SettingLookup& environment, const SettingLookup& settings) {
    for (int index = 0; index < 2; ++index) {
        if (PortDeviceSource(index) == PortSource::CommandLine)
            continue;
        const std::string com = "COM" + std::to_string(index + 1);
        // Environment beats settings; when both answer "", the port keeps its current mapping.
        if (std::string device = environment("VENNIX_" + com); !device.empty())
            SetPortDevice(index, std::move(device), PortSource::Environment);
        else if (std::string stored = settings(com); !stored.empty())
            SetPortDevice(index, std::move(stored), PortSource::Settings);
    }
}

std::string PortDevicePath(int portIndex) {
    if (portIndex < 0 || portIndex >= kPortCount)
        return {};
    std::lock_guard lock(g_portDevicesLock);
    if (!g_portDevices[portIndex].empty())
        return g_portDevices[portIndex];
    // Index 1 with nothing mapped gives "/dev/ttyS1".
    return "/dev/ttyS" + std::to_string(portIndex);
}

bool ParsePortOptions(std::vector<std::string>& args, std::string& error) {
    // Ports are collected here and mapped only after the whole scan, so a bad option leaves the
    // mapping and `args` unchanged.
    std::vector<std::pair<int, std::string>> found;
    std::vector<std::string> rest;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Everything from "--" on, the marker included, passes through untouched.
        if (optionsEnded || arg == "--") {
            optionsEnded = true;
            rest.push_back(arg);
            continue;
        }
        const std::size_t eq = arg.find('=');
        // For "--com1=/dev/ttyUSB0" the name is "--com1" and the device "/dev/ttyUSB0"; with no
        // '=', substr(0, npos) keeps the whole word.
        const std::string_view name = std::string_view(arg).substr(0, eq);
        const int index = PortOptionIndex(name);
        if (index < 0) {
            rest.push_back(arg);
            continue;
        }
        std::string device;
        // With '=', the rest is the device, even when empty; else a following word is taken only
        // when it does not start with '-', so "--com1 --help" fails rather than mapping COM1 to
        // "--help".
        if (eq != std::string::npos)
            device = arg.substr(eq + 1);
        else if (i + 1 < args.size() && !args[i + 1].starts_with("-"))
            device = args[++i];
        if (device.empty()) {
            error = std::string(name) + " needs a device path, for example " + std::string(name) +
                    " /dev/ttyUSB0";
            return false;
        }
        found.emplace_back(index, std::move(device));
    }
    // Applied in order, so a later option for the same port wins; each gets the CommandLine
    // source.
    for (auto& [index, device] : found)
        SetPortDevice(index, std::move(device));
    args = std::move(rest);
    return true;
}
