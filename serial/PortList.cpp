/*
 * Lists the serial devices of the machine from sysfs without opening any of them. ListSerialPorts
 * walks class/tty under the sys root and keeps entries whose device link resolves. For each one it
 * climbs the device's sysfs ancestors for the driver and any USB identity, then drops UART slots
 * of type 0. It then derives the /dev node and fills in the by-id links, the access check, the
 * holders and the COM indices. The text functions at the end render those records, and every root
 * comes from PortRoots.
 */
#include "serial/PortList.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The first line of a small attribute file, without trailing blanks; empty when missing.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

// The name of the entry a symbolic link leads to ("ftdi_sio" for .../drivers/ftdi_sio).
std::string LinkName(const fs::path& link) {
    // Only the last component of the link text is returned, without following it further; an
    // unreadable link gives an empty string.
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.filename().string();
}

// Compares path components rather than characters, so /sys/devices lies inside /sys but /sysfs
// does not; both paths must be in the same canonical form.
bool IsInside(const fs::path& dir, const fs::path& root) {
    const auto [end, _] = std::mismatch(root.begin(), root.end(), dir.begin(), dir.end());
    return end == root.end();
}

// The driver that serves the device: the first one up from `dir`, passing over the
// generic serial-core port and controller devices of recent kernels.
std::string DriverOf(fs::path dir, const fs::path& sysRoot) {
    std::error_code ec;
    // The climb starts at the device directory and stops on reaching sysRoot itself or leaving it.
    // An empty result means no driver was found.
    for (; IsInside(dir, sysRoot) && dir != sysRoot; dir = dir.parent_path()) {
        if (!fs::is_symlink(dir / "driver", ec))
            continue;
        // An ancestor in the serial-base subsystem is passed over even when it has a driver link.
        if (LinkName(dir / "subsystem") == "serial-base")
            continue;
        return LinkName(dir / "driver");
    }
    return {};
}

// Fills in the USB device's ids and strings when `dir` lies below one.
void AddUsbIdentity(PortInfo& port, fs::path dir, const fs::path& sysRoot) {
    std::error_code ec;
    // The nearest ancestor with idVendor is taken; m_usb is set even when the other attributes are
    // missing and read as empty strings.
    for (; IsInside(dir, sysRoot) && dir != sysRoot; dir = dir.parent_path()) {
        if (!fs::exists(dir / "idVendor", ec))
            continue;
        port.m_usb = true;
        port.m_vendorId = ReadAttribute(dir / "idVendor");
        port.m_productId = ReadAttribute(dir / "idProduct");
        port.m_manufacturer = ReadAttribute(dir / "manufacturer");
        port.m_product = ReadAttribute(dir / "product");
        port.m_serial = ReadAttribute(dir / "serial");
        return;
    }
}

// The device node's name from the tty's uevent (DEVNAME=...), else the tty's name.
std::string DeviceName(const fs::path& ttyDir) {
    // The value after "DEVNAME=" can hold a subdirectory; without a uevent line the tty
    // directory's own name is used.
    std::ifstream in(ttyDir / "uevent");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("DEVNAME="))
            return line.substr(8);
    return ttyDir.filename().string();
}

std::vector<std::string> ByIdLinks(const fs::path& device, const fs::path& devRoot) {
    std::vector<std::string> links;
    std::error_code ec;
    // A missing by-id directory gives an empty list.
    for (const auto& entry : fs::directory_iterator(devRoot / "serial" / "by-id", ec)) {
        std::error_code linkEc;
        const fs::path target = fs::read_symlink(entry.path(), linkEc);
        if (linkEc)
            continue;
        // A relative target such as ../../ttyUSB0 is joined to the link's directory and
        // normalized, giving /dev/ttyUSB0.
        const fs::path resolved =
            (target.is_absolute() ? target : entry.path().parent_path() / target)
                .lexically_normal();
        if (resolved == device.lexically_normal() || SameDevice(resolved, device))
            links.push_back(entry.path().string());
    }
    std::sort(links.begin(), links.end());
    return links;
}

std::string ProcessName(const fs::path& procRoot, int pid) {
    return ReadAttribute(procRoot / std::to_string(pid) / "comm");
}

// The pid in a UUCP lock file (ASCII, maybe padded, or a binary int of old programs).
int LockFilePid(const fs::path& file) {
    // stoi skips leading whitespace and stops at the first non-digit, so "   4321\n" yields 4321;
    // empty or non-numeric text, and values out of int range, give 0.
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<gid_t> MyGroups() {
    // The first getgroups call with size 0 only returns the count, and an error from it is treated
    // as zero groups.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(static_cast<std::size_t>(std::max(0, n)));
    // The effective gid is added because the supplementary list need not contain it; a duplicate
    // does no harm to the later find.
    groups.push_back(::getegid());
    return groups;
}

// Whether the user's account lists group `gid`, whatever this session holds.
bool AccountHasGroup(gid_t gid) {
    // Reads the account's groups from the group database rather than from this process, so a group
    // added after login shows here.
    const passwd* pw = ::getpwuid(::geteuid());
    if (!pw)
        return false;
    int n = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    // When 64 entries are too few, getgrouplist fails and sets n to the needed count; the second
    // call uses that size, and a second failure gives false.
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0) {
        groups.resize(static_cast<std::size_t>(n));
        if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0)
            return false;
    }
    groups.resize(static_cast<std::size_t>(n));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

} // namespace

// False when either path cannot be resolved, even if the strings are equal.
bool SameDevice(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(a, ea);
    const fs::path cb = fs::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

// Only one permission class is checked, owner first, then group, then others. Mode 0066 therefore
// denies the owner even though group and others may open it. Shifting rw right by 3 gives the
// group read and write bits, and by 6 the others' bits.
bool MayOpenReadWrite(mode_t mode, uid_t uid, gid_t gid, uid_t myUid,
                      const std::vector<gid_t>& myGroups) {
    if (myUid == 0)
        return true;
    const mode_t rw = S_IRUSR | S_IWUSR;
    if (myUid == uid)
        return (mode & rw) == rw;
    if (std::find(myGroups.begin(), myGroups.end(), gid) != myGroups.end())
        return (mode & (rw >> 3)) == (rw >> 3);
    return (mode & (rw >> 6)) == (rw >> 6);
}

PortAccess CheckAccess(const std::string& device) {
    PortAccess a;
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        return a;
    a.m_exists = true;
    a.m_mode = st.st_mode & 07777;
    if (const group* gr = ::getgrgid(st.st_gid))
        a.m_group = gr->gr_name;
    else
        a.m_group = std::to_string(st.st_gid);
    // Both tests must pass: the bit check uses the effective uid and groups, while access() checks
    // with the real ids.
    a.m_mayOpen = MayOpenReadWrite(st.st_mode, st.st_uid, st.st_gid, ::geteuid(), MyGroups()) &&
                  ::access(device.c_str(), R_OK | W_OK) == 0;
    // Set for any group, root's included, whenever the group bits grant read and write.
    a.m_groupWouldDo = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // True only when the open is denied, the group bits would allow it and the account lists the
    // group: the session lacks a group the account has.
    a.m_memberNotActive = !a.m_mayOpen && a.m_groupWouldDo && AccountHasGroup(st.st_gid);
    return a;
}

std::vector<PortHolder> FindHolders(const std::string& device, const PortRoots& roots) {
    std::error_code canonicalEc;
    const fs::path canonical = fs::weakly_canonical(device, canonicalEc);
    auto isDevice = [&](const fs::path& p) {
        return p == fs::path(device) || (!canonicalEc && p == canonical);
    };
    auto isPid = [](const std::string& name) {
        return !name.empty() && std::all_of(name.begin(), name.end(),
                                            [](unsigned char c) { return std::isdigit(c) != 0; });
    };
    std::vector<PortHolder> holders;
    std::error_code ec;
    for (const auto& proc : fs::directory_iterator(roots.m_proc, ec)) {
        const std::string name = proc.path().filename().string();
        if (!isPid(name))
            continue;
        std::error_code fdEc;
        for (const auto& fd : fs::directory_iterator(proc.path() / "fd", fdEc)) {
            std::error_code linkEc;
            // One holder per process: the scan of a pid's descriptors stops at its first match.
            if (isDevice(fs::read_symlink(fd.path(), linkEc)) && !linkEc) {
                const int pid = std::stoi(name);
                holders.push_back({pid, ProcessName(roots.m_proc, pid)});
                break;
            }
        }
    }
    // A lock file names a holder that may not show above (another user's process).
    const fs::path lock =
        fs::path(roots.m_lock) / ("LCK.." + fs::path(canonical).filename().string());
    // The lock's pid is added when positive and not yet listed; whether that process still runs is
    // not checked.
    if (const int pid = LockFilePid(lock);
        pid > 0 && std::none_of(holders.begin(), holders.end(),
                                [&](const PortHolder& h) { return h.m_pid == pid; }))
        holders.push_back({pid, ProcessName(roots.m_proc, pid)});
    std::sort(holders.begin(), holders.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.m_pid < b.m_pid; });
    return holders;
}

std::vector<PortInfo> ListSerialPorts(const PortRoots& roots,
                                      const std::vector<std::string>& comDevices) {
    std::vector<PortInfo> ports;
    std::error_code ec;
    // sysRoot is made canonical because the device directories are canonical and IsInside compares
    // their components with it.
    const fs::path sysRoot = fs::weakly_canonical(roots.m_sys, ec);
    for (const auto& entry : fs::directory_iterator(fs::path(roots.m_sys) / "class" / "tty", ec)) {
        const fs::path tty = entry.path();
        std::error_code linkEc;
        // Virtual terminals, ptmx and the console have no device behind them.
        if (!fs::is_symlink(tty / "device", linkEc))
            continue;
        // A dangling device link fails to resolve, and that entry is skipped.
        const fs::path deviceDir = fs::canonical(tty / "device", linkEc);
        if (linkEc)
            continue;

        PortInfo port;
        port.m_name = tty.filename().string();
        port.m_driver = DriverOf(deviceDir, sysRoot);
        AddUsbIdentity(port, deviceDir, sysRoot);
        // A legacy UART slot with no chip behind it reports the port type 0.
        if (!port.m_usb && ReadAttribute(tty / "type") == "0")
            continue;
        port.m_device = (fs::path(roots.m_dev) / DeviceName(tty)).string();
        port.m_byId = ByIdLinks(port.m_device, roots.m_dev);
        port.m_access = CheckAccess(port.m_device);
        port.m_holders = FindHolders(port.m_device, roots);
        // One device can stand for several indices. With comDevices {"/dev/ttyS0", a by-id link to
        // ttyUSB0}, ttyUSB0 gets m_comPorts {1}.
        for (std::size_t i = 0; i < comDevices.size(); ++i)
            if (comDevices[i] == port.m_device || SameDevice(comDevices[i], port.m_device))
                port.m_comPorts.push_back(static_cast<int>(i));
        ports.push_back(std::move(port));
    }
    // The sort is by kernel name in string order, so ttyS10 comes before ttyS2.
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.m_name < b.m_name; });
    return ports;
}

// Expects only the permission bits, as m_mode holds them: 0660 prints "0660".
std::string PortModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// m_memberNotActive is tested before m_groupWouldDo because it is only ever set together with it.
std::string PortAccessText(const PortAccess& a) {
    if (!a.m_exists)
        return "no: the device node does not exist";
    if (a.m_mayOpen)
        return "yes";
    std::string text =
        "no: the node belongs to group " + a.m_group + " (mode " + PortModeText(a.m_mode) + ")";
    if (a.m_memberNotActive)
        return text + "; you are in that group since this login: log in again";
    if (a.m_groupWouldDo)
        return text + "; join the group: sudo usermod -aG " + a.m_group +
               " $USER, then log in again";
    return text + "; only its owner may open it: ask an administrator";
}

// Comma-separated, with the command in parentheses when known, for example "pid 812 (minicom), pid
// 900".
std::string PortHoldersText(const std::vector<PortHolder>& holders) {
    if (holders.empty())
        return "no other process";
    std::string text;
    for (const PortHolder& h : holders)
        text += (text.empty() ? "" : ", ") + std::string("pid ") + std::to_string(h.m_pid) +
                (h.m_command.empty() ? "" : " (" + h.m_command + ")");
    return text;
}

// Empty fields are not dropped, so missing strings leave their separating spaces in the text.
std::string PortUsbText(const PortInfo& p) {
    return p.m_vendorId + ":" + p.m_productId + " " + p.m_manufacturer + " " + p.m_product +
           (p.m_serial.empty() ? "" : ", serial " + p.m_serial);
}
