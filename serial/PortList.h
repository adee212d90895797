// The serial devices of this machine as a technician needs to see them: found in
// sysfs (no device is opened to find them), with the stable /dev/serial/by-id name,
// the driver and, for a USB adapter, its ids and strings; whether this user may open
// it and which group would let them; which processes hold it; which COMn it stands
// for. `vennix-cli ports` prints the list. The file-system roots can be moved for tests.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct PortRoots {
    std::string m_sys = "/sys";
    std::string m_dev = "/dev";
    std::string m_proc = "/proc";
    std::string m_lock = "/var/lock"; // UUCP lock files LCK..<name>
};

struct PortHolder {
    int m_pid = 0;
    std::string m_command; // the process's name, empty when it could not be read
};

struct PortAccess {
    bool m_exists = false;          // the device node is there
    bool m_mayOpen = false;         // this process may open it for reading and writing
    std::string m_group;            // the node's group
    mode_t m_mode = 0;              // the node's permission bits
    bool m_groupWouldDo = false;    // members of m_group may open it
    bool m_memberNotActive = false; // the user is listed in m_group, but this login
                                    // session began before: log in again
};

struct PortInfo {
    std::string m_name;              // kernel name: "ttyUSB0"
    std::string m_device;            // "/dev/ttyUSB0"
    std::vector<std::string> m_byId; // /dev/serial/by-id links that lead to it
    std::string m_driver;            // "ftdi_sio", "cp210x", "cdc_acm", "serial" ...
    bool m_usb = false;
    std::string m_vendorId, m_productId, m_manufacturer, m_product, m_serial;
    PortAccess m_access;
    std::vector<PortHolder> m_holders;
    std::vector<int> m_comPorts; // port indices mapped to this device (0 is COM1)
};

// Every serial device under `roots`, sorted by name. `comDevices[i]` is the device
// path port index i opens (a by-id link counts as the device it leads to).
std::vector<PortInfo> ListSerialPorts(const PortRoots& roots,
                                      const std::vector<std::string>& comDevices);

// Whether this process may open `device` read-write, and if not, what would help.
PortAccess CheckAccess(const std::string& device);

// Whether a node of `mode` owned by `uid`:`gid` may be opened read-write by a
// process of user `myUid` with the groups `myGroups` (root may always).
bool MayOpenReadWrite(mode_t mode, uid_t uid, gid_t gid, uid_t myUid,
                      const std::vector<gid_t>& myGroups);

// The processes that have `device` open (a by-id path or the node itself), found in
// `roots.m_proc`/<pid>/fd and in a UUCP lock file. Processes of other users are
// visible to root only.
std::vector<PortHolder> FindHolders(const std::string& device, const PortRoots& roots);

// True when the two paths lead to the same file (after symbolic links).
bool SameDevice(const std::string& a, const std::string& b);

// The lines `vennix-cli ports` and the window's Devices dialog show for a port:
// the permission bits as "0660"; "yes" or what stands between this user and opening
// the device; "no other process" or the holders; a USB adapter's ids and strings.
std::string PortModeText(mode_t mode);
std::string PortAccessText(const PortAccess& access);
std::string PortHoldersText(const std::vector<PortHolder>& holders);
std::string PortUsbText(const PortInfo& port);
