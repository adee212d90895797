/*
 * Turns the errno of a failed serial open into one line of text. DescribeOpenFailure sorts the
 * errno into an OpenFailure kind and then adds the detail for that kind. For a missing or dead
 * device it lists the serial devices present. For a permission error it stats the node. For a busy
 * device it asks FindPortHolder, which tries UUCP lock files before scanning every process's open
 * descriptors. Every file-system lookup starts from a SystemPaths root, and the functions share no
 * state.
 */
#include "serial/PortDiagnosis.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Names serial drivers give their devices, for a system without a tty class to ask.
constexpr std::array<std::string_view, 6> kSerialPrefixes{"ttyS",   "ttyUSB",   "ttyACM",
                                                          "ttyAMA", "ttyXRUSB", "rfcomm"};

// Empty when the file cannot be opened; getline drops the newline, but any trailing '\r' or blanks
// stay in the result.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// ASCII digits only, with no sign, so "-1" and "" are both false; this picks the pid directories
// of /proc.
bool IsNumber(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The group entry's strings must fit the 4096-byte buffer. A lookup error, a too-small buffer or a
// gid with no entry all give the number as text, so gid 20 without an entry gives "20".
std::string GroupName(gid_t gid) {
    std::array<char, 4096> buffer{};
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(gid);
}

// On any lookup failure the literal "USER" is returned, so the usermod suggestion then carries
// that word in place of a name.
std::string UserName(uid_t uid) {
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return "USER";
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// Returns a suffix beginning with "; " that goes after the device's own message, for example ";
// serial devices present: /dev/ttyS0, /dev/ttyUSB0", in ListSerialDevices' sorted order.
std::string DeviceList(const SystemPaths& paths) {
    const std::vector<std::string> devices = ListSerialDevices(paths);
    if (devices.empty())
        return "; no serial device is present (is the adapter plugged in?)";
    std::string text = "; serial devices present: ";
    for (std::size_t i = 0; i < devices.size(); ++i)
        text += (i ? ", " : "") + devices[i];
    return text;
}

// An empty suffix when stat fails, so the message ends at "permission denied".
std::string PermissionDetail(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        return {};
    const std::string group = GroupName(st.st_gid);
    // A group is suggested only when it is not gid 0 and its bits grant both read and write. Mode
    // 0660 with group dialout gives the usermod line; mode 0600 or group root falls through to the
    // owner and mode report.
    if (st.st_gid != 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP))
        return "; the device belongs to group " + group + ": join it with 'sudo usermod -aG " +
               group + " " + UserName(::getuid()) + "' and log in again";
    char mode[8];
    // The mask keeps the permission and special bits, which print as at most four octal digits and
    // fit the buffer with its terminator.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "; the device (owner " + UserName(st.st_uid) + ", group " + group + ", mode " + mode +
           ") lets no group of users read and write it: ask the administrator for access";
}

// The pid a UUCP lock file names: ASCII digits, or a binary int from older programs.
std::optional<pid_t> LockFilePid(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The token is taken between the leading blanks or tabs and the next whitespace, so "
    // 4321\n" yields "4321".
    std::size_t start = text.find_first_not_of(" \t");
    std::size_t end = start == std::string::npos ? start : text.find_first_of(" \t\r\n", start);
    const std::string digits =
        start == std::string::npos ? std::string() : text.substr(start, end - start);
    // Fewer than ten digits keeps the stol value within a 32-bit pid.
    if (IsNumber(digits) && digits.size() < 10)
        return static_cast<pid_t>(std::stol(digits));
    // Any other content is read as a native-endian int only when the file is exactly four bytes,
    // and only a positive value counts.
    if (text.size() == sizeof(std::int32_t)) {
        std::int32_t pid = 0;
        std::memcpy(&pid, text.data(), sizeof pid);
        if (pid > 0)
            return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

// The command is the first line of /proc/<pid>/comm, empty when it cannot be read.
PortHolder Holder(pid_t pid, const SystemPaths& paths) {
    return {static_cast<int>(pid), FirstLine(paths.proc / std::to_string(pid) / "comm")};
}

} // namespace

// An errno not listed here, 0 included, gives Other. On Linux EAGAIN has the same value as
// EWOULDBLOCK, so a non-blocking flock refusal lands in Busy.
OpenFailure ClassifyOpenErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return OpenFailure::Missing;
    case ENXIO:
    case ENODEV:
    case EIO:
        return OpenFailure::NoDevice;
    case EACCES:
    case EPERM:
    case EROFS:
        return OpenFailure::Permission;
    case EBUSY:
    case EWOULDBLOCK:
        return OpenFailure::Busy;
    case ENOTTY:
    case EISDIR:
    case EINVAL:
        return OpenFailure::NotTerminal;
    default:
        return OpenFailure::Other;
    }
}

// When the tty class directory is missing, device names are matched by prefix under dev instead.
// An unreadable directory leaves the error in ec and yields no entries.
std::vector<std::string> ListSerialDevices(const SystemPaths& paths) {
    std::vector<std::string> found;
    std::error_code ec;
    if (fs::is_directory(paths.sysClassTty, ec)) {
        for (const auto& entry : fs::directory_iterator(paths.sysClassTty, ec)) {
            const std::string name = entry.path().filename().string();
            // Virtual terminals and the pty multiplexer have no device behind them.
            if (!fs::exists(entry.path() / "device", ec))
                continue;
            // The 8250 driver lists every possible ttyS; type 0 means no UART answered.
            if (fs::exists(entry.path() / "type", ec) && FirstLine(entry.path() / "type") == "0")
                continue;
            // The device is listed under the tty class entry's own name, and only when a node of
            // that name exists under dev.
            if (fs::exists(paths.dev / name, ec))
                found.push_back((paths.dev / name).string());
        }
    } else {
        // Prefix matching also takes ttyS10 or ttyUSB12, and nothing here checks that the entry is
        // a character device.
        for (const auto& entry : fs::directory_iterator(paths.dev, ec)) {
            const std::string name = entry.path().filename().string();
            if (std::any_of(kSerialPrefixes.begin(), kSerialPrefixes.end(),
                            [&](std::string_view p) { return name.starts_with(p); }))
                found.push_back(entry.path().string());
        }
    }
    // The sort is plain string order, so "/dev/ttyS10" comes before "/dev/ttyS2".
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<PortHolder> FindPortHolder(const std::string& device, const SystemPaths& paths) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(device, ec);
    // Lock files are tried under the name as given and under the resolved node's name when it
    // differs. A by-id link to ttyUSB0 thus tries its own LCK.. name and then LCK..ttyUSB0.
    std::vector<std::string> names{fs::path(device).filename().string()};
    if (!ec && real.filename() != names.front())
        names.push_back(real.filename().string());
    // The lock directories are tried in order, and the first lock whose pid still has a /proc
    // entry wins; a lock whose process is gone is passed over.
    for (const auto& dir : paths.lockDirs)
        for (const auto& name : names)
            if (const auto pid = LockFilePid(dir / ("LCK.." + name)))
                if (fs::exists(paths.proc / std::to_string(*pid), ec))
                    return Holder(*pid, paths);

    // This process is only remembered, so another opener found later in the scan is preferred; it
    // is returned only when no other process holds the device.
    std::optional<PortHolder> self;
    for (const auto& process : fs::directory_iterator(paths.proc, ec)) {
        const std::string pidText = process.path().filename().string();
        if (!IsNumber(pidText))
            continue;
        std::error_code fdEc;
        // The fd directory of another user's process usually cannot be listed; fdEc absorbs that
        // and the process is skipped.
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdEc)) {
            std::error_code linkEc;
            const fs::path target = fs::read_symlink(fd.path(), linkEc);
            // The raw link target is compared with both the path as given and its resolved form.
            if (linkEc || (target != fs::path(device) && target != real))
                continue;
            const pid_t pid = static_cast<pid_t>(std::stol(pidText));
            if (pid != ::getpid())
                return Holder(pid, paths);
            self = Holder(pid, paths);
            break;
        }
    }
    return self;
}

std::string DescribeOpenFailure(const std::string& device, int err, const SystemPaths& paths) {
    switch (ClassifyOpenErrno(err)) {
    case OpenFailure::Missing:
        return device + ": no such device" + DeviceList(paths);
    case OpenFailure::NoDevice:
        return device + ": no device answers behind it (" + ErrnoText(err) + ")" +
               DeviceList(paths);
    case OpenFailure::Permission:
        return device + ": permission denied" + PermissionDetail(device);
    case OpenFailure::Busy: {
        // The busy message takes one of three forms: no holder found, held by this process, or
        // held by another pid with its command when known.
        const auto holder = FindPortHolder(device, paths);
        if (!holder)
            return device + ": busy, another program holds it";
        const std::string pid = std::to_string(holder->m_pid);
        if (holder->m_pid == ::getpid())
            return device + ": busy, held by this program (process " + pid + ")";
        std::string text = device + ": busy, held by process " + pid;
        if (!holder->m_command.empty())
            text += " (" + holder->m_command + ")";
        return text;
    }
    case OpenFailure::NotTerminal:
        return device + ": not a serial device (" + ErrnoText(err) + ")";
    case OpenFailure::Other:
        break;
    }
    // The Other kind leaves the switch and gets the generic message with the errno text.
    return device + ": cannot be opened (" + ErrnoText(err) + ")";
}
