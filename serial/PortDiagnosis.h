// Why a serial device could not be opened, in one line a technician can act on:
// which serial devices exist when the one asked for is missing, which group to join
// when access is denied, which process holds a busy device. SerialPort::OpenError
// builds its text here; the lookups go through SystemPaths so that tests run them
// over a fake tree.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "serial/PortList.h" // PortHolder

// Where the system keeps what the diagnosis looks at.
struct SystemPaths {
    std::filesystem::path dev = "/dev";
    std::filesystem::path sysClassTty = "/sys/class/tty";
    std::filesystem::path proc = "/proc";
    std::vector<std::filesystem::path> lockDirs = {"/run/lock", "/var/lock"};
};

enum class OpenFailure {
    Missing,     // no such file
    NoDevice,    // the file is there but no hardware answers behind it
    Permission,  // the user may not open it
    Busy,        // another opener holds it
    NotTerminal, // it is not a serial device at all
    Other,
};

// The kind of failure an errno of open(), flock() or TIOCEXCL stands for.
OpenFailure ClassifyOpenErrno(int err);

// The serial devices present, as paths under paths.dev, sorted: the tty class entries
// backed by hardware (a ttyS entry whose UART type is 0 has none), or, without a tty
// class, the device files whose names serial drivers use.
std::vector<std::string> ListSerialDevices(const SystemPaths& paths = {});

// The process that holds `device`: the one named by a UUCP lock file (LCK..NAME) when
// it still runs, otherwise the first process with a descriptor open on it (processes
// of other users are invisible without the rights to see them).
std::optional<PortHolder> FindPortHolder(const std::string& device, const SystemPaths& paths = {});

// One line naming `device` and why opening it failed with `err`, with the detail that
// helps: the serial devices present, the group to join, the holder.
std::string DescribeOpenFailure(const std::string& device, int err, const SystemPaths& paths = {});
