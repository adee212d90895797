// `vennix-cli ports`: the serial devices of this machine, which of them COM1 and COM2
// lead to, and what would keep the flash command from opening them; as text or JSON.
#include <unistd.h>

#include <string>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "serial/PortDevices.h"
#include "serial/PortList.h"

namespace {

// Indices 0 and 1 of the com vector; ComName turns them into "COM1" and "COM2".
constexpr int kShownPorts = 2; // COM1 and COM2, the ports the flash command offers

// Index 0 gives "COM1"; indices are zero-based throughout.
std::string ComName(int index) {
    return "COM" + std::to_string(index + 1);
}

// Each device line lists the COM names mapped to it, then its details. After a blank line, one
// line per COM name shows its mapped path and where that mapping came from.
void PrintText(const std::vector<PortInfo>& ports, const std::vector<std::string>& com,
               std::ostream& out) {
    if (ports.empty())
        out << "no serial devices found\n";
    for (const PortInfo& p : ports) {
        out << p.m_device;
        for (int i : p.m_comPorts)
            out << "  " << ComName(i);
        out << "\n";
        for (const std::string& link : p.m_byId)
            out << "  by-id:   " << link << "\n";
        out << "  driver:  " << (p.m_driver.empty() ? "unknown" : p.m_driver) << "\n";
        if (p.m_usb)
            out << "  usb:     " << PortUsbText(p) << "\n";
        out << "  open:    " << PortAccessText(p.m_access) << "\n";
        out << "  held by: " << PortHoldersText(p.m_holders) << "\n";
    }
    out << "\n";
    for (std::size_t i = 0; i < com.size(); ++i) {
        // found becomes true if any listed device carries index i in m_comPorts. If COM2 maps to a
        // path that no listed device carries, that line gets the "not a serial device" note.
        bool found = false;
        for (const PortInfo& p : ports)
            for (int c : p.m_comPorts)
                found = found || c == static_cast<int>(i);
        out << ComName(static_cast<int>(i)) << " -> " << com[i] << "  (from the "
            << PortSourceName(PortDeviceSource(static_cast<int>(i))) << ")"
            << (found ? "" : "  (not a serial device of this machine)") << "\n";
    }
    // Printed whenever the effective user is not root, whether or not any holders were found.
    if (::geteuid() != 0)
        out << "(processes of other users are not seen)\n";
}

// Builds the JSON by hand, with every string passed through JsonQuote. Each array writes a comma
// before every element except the first, so no trailing commas appear.
void PrintJson(const std::vector<PortInfo>& ports, const std::vector<std::string>& com,
               std::ostream& out) {
    out << "{\n  \"ports\": [";
    for (std::size_t k = 0; k < ports.size(); ++k) {
        const PortInfo& p = ports[k];
        out << (k ? "," : "") << "\n    {\"name\": " << JsonQuote(p.m_name)
            << ", \"device\": " << JsonQuote(p.m_device) << ", \"byId\": [";
        for (std::size_t i = 0; i < p.m_byId.size(); ++i)
            out << (i ? ", " : "") << JsonQuote(p.m_byId[i]);
        out << "], \"driver\": " << JsonQuote(p.m_driver) << ", \"usb\": ";
        // Non-USB devices get null instead of an object with empty strings.
        if (p.m_usb)
            out << "{\"vendorId\": " << JsonQuote(p.m_vendorId)
                << ", \"productId\": " << JsonQuote(p.m_productId)
                << ", \"manufacturer\": " << JsonQuote(p.m_manufacturer)
                << ", \"product\": " << JsonQuote(p.m_product)
                << ", \"serial\": " << JsonQuote(p.m_serial) << "}";
        else
            out << "null";
        const PortAccess& a = p.m_access;
        out << ", \"exists\": " << (a.m_exists ? "true" : "false")
            << ", \"mayOpen\": " << (a.m_mayOpen ? "true" : "false")
            << ", \"group\": " << JsonQuote(a.m_group)
            << ", \"mode\": " << JsonQuote(PortModeText(a.m_mode)) << ", \"joinGroup\": "
            << (!a.m_mayOpen && a.m_groupWouldDo ? JsonQuote(a.m_group) : std::string("null"))
            << ", \"logInAgain\": " << (a.m_memberNotActive ? "true" : "false")
            << ", \"holders\": [";
        for (std::size_t i = 0; i < p.m_holders.size(); ++i)
            out << (i ? ", " : "") << "{\"pid\": " << p.m_holders[i].m_pid
                << ", \"command\": " << JsonQuote(p.m_holders[i].m_command) << "}";
        out << "], \"com\": [";
        for (std::size_t i = 0; i < p.m_comPorts.size(); ++i)
            out << (i ? ", " : "") << JsonQuote(ComName(p.m_comPorts[i]));
        out << "]}";
    }
    // An empty port list closes as "[]" on the same line; otherwise the bracket goes on its own
    // indented line.
    out << (ports.empty() ? "],\n" : "\n  ],\n") << "  \"com\": {";
    for (std::size_t i = 0; i < com.size(); ++i)
        out << (i ? ", " : "") << JsonQuote(ComName(static_cast<int>(i))) << ": "
            << JsonQuote(com[i]);
    out << "},\n  \"comSource\": {";
    // The keys match the "com" object, each paired with the source name of that mapping.
    for (std::size_t i = 0; i < com.size(); ++i)
        out << (i ? ", " : "") << JsonQuote(ComName(static_cast<int>(i))) << ": "
            << JsonQuote(PortSourceName(PortDeviceSource(static_cast<int>(i))));
    out << "}\n}\n";
}

} // namespace

// Any argument other than --json or --help is a usage error, and a repeated --json is accepted.
// --help wins only if it comes before a bad argument.
int RunPortsCommand(const std::vector<std::string>& args, std::ostream& out) {
    bool json = false;
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            PrintCommandHelp("ports", out);
            return kExitOk;
        }
        if (a != "--json")
            return UsageError("ports", "unknown argument '" + a + "'");
        json = true;
    }
    std::vector<std::string> com;
    // By the time any command runs, main has already applied MapPortsFrom, so these paths include
    // the --com1/--com2, environment and saved-settings mappings.
    for (int i = 0; i < kShownPorts; ++i)
        com.push_back(PortDevicePath(i));
    // The mapped paths are passed along with default PortRoots.
    const std::vector<PortInfo> ports = ListSerialPorts(PortRoots{}, com);
    if (json)
        PrintJson(ports, com, out);
    else
        PrintText(ports, com, out);
    return kExitOk;
}
