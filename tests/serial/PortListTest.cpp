// The port list over a fake sysfs tree (a USB adapter, an on-board UART, an empty
// UART slot and terminals with no device), over this machine's own tree, and the
// pieces it is made of: holders, the permission rule, a by-id path as a COM device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PtyUnit.h"
#include "serial/PortDevices.h"
#include "serial/PortList.h"
#include "serial/SerialPort.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const std::string kUsbDir = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
const std::string kUsbPort = kUsbDir + "/1-2:1.0/ttyUSB0";
const std::string kUartDir = "sys/devices/pnp0/00:01";
const std::string kUartPort = kUartDir + "/00:01:0/00:01:0.0";
const std::string kById = "usb-FTDI_FT232R_USB_UART_A12345-if00-port0";

// A tree of sys/, dev/, proc/ and lock/ below a temporary directory, with the
// attribute files and links the kernel and udev would make.
class FakeMachine {
  public:
    FakeMachine() {
        // The USB adapter: the device with its ids, the usb-serial port with its
        // driver, and the tty under it.
        Attr(kUsbDir + "/idVendor", "0403");
        Attr(kUsbDir + "/idProduct", "6001");
        Attr(kUsbDir + "/manufacturer", "FTDI");
        Attr(kUsbDir + "/product", "FT232R USB UART");
        Attr(kUsbDir + "/serial", "A12345");
        Link(kUsbPort + "/driver", "/sys/bus/usb-serial/drivers/ftdi_sio");
        Link(kUsbPort + "/subsystem", "/sys/bus/usb-serial");
        Tty("ttyUSB0", kUsbPort, "");

        // The on-board UART of a recent kernel: the tty's device is the serial-core
        // port, whose controller's parent carries the real driver.
        Link(kUartDir + "/driver", "/sys/bus/pnp/drivers/serial");
        Link(kUartDir + "/subsystem", "/sys/bus/pnp");
        Link(kUartDir + "/00:01:0/driver", "/sys/bus/serial-base/drivers/ctrl");
        Link(kUartDir + "/00:01:0/subsystem", "/sys/bus/serial-base");
        Link(kUartPort + "/driver", "/sys/bus/serial-base/drivers/port");
        Link(kUartPort + "/subsystem", "/sys/bus/serial-base");
        Tty("ttyS0", kUartPort, "4");

        // A UART slot with no chip (port type 0) and terminals with no device.
        Link("sys/devices/platform/serial8250/driver", "/sys/bus/platform/drivers/serial8250");
        Tty("ttyS1", "sys/devices/platform/serial8250", "0");
        Tty("ptmx", "", "");
        Tty("tty0", "", "");

        Attr("dev/ttyUSB0", "");
        Attr("dev/ttyS0", "");
        Attr("dev/ttyS1", "");
        Link("dev/serial/by-id/" + kById, "../../ttyUSB0");

        // minicom holds the adapter; a lock file names the holder of ttyS0.
        Link("proc/4242/fd/0", "/dev/null");
        Link("proc/4242/fd/3", Path("dev/ttyUSB0"));
        Attr("proc/4242/comm", "minicom\n");
        Attr("proc/555/comm", "cu\n");
        Attr("proc/self/comm", "not a pid\n");
        Attr("lock/LCK..ttyS0", "       555\n");
    }

    PortRoots Roots() const { return {Path("sys"), Path("dev"), Path("proc"), Path("lock")}; }
    std::string Path(const std::string& relative) const { return m_dir / relative; }

  private:
    void Attr(const std::string& relative, const std::string& content) {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        WriteFile(Path(relative), content);
    }
    // `target` with a leading "/sys" is taken inside the fake tree, as a relative link.
    void Link(const std::string& relative, std::string target) {
        const fs::path link = Path(relative);
        fs::create_directories(link.parent_path());
        if (target.starts_with("/sys"))
            target = fs::relative(Path(target.substr(1)), link.parent_path()).string();
        fs::create_symlink(target, link);
    }
    // sys/class/tty/NAME, leading to the tty's directory under `deviceDir` (or under
    // devices/virtual when it has no device).
    void Tty(const std::string& name, const std::string& deviceDir, const std::string& type) {
        const std::string dir =
            (deviceDir.empty() ? "sys/devices/virtual" : deviceDir) + "/tty/" + name;
        Attr(dir + "/uevent", "MAJOR=4\nMINOR=64\nDEVNAME=" + name + "\n");
        if (!type.empty())
            Attr(dir + "/type", type + "\n");
        if (!deviceDir.empty())
            Link(dir + "/device", "/" + deviceDir);
        Link("sys/class/tty/" + name, "/" + dir);
    }

    TempDir m_dir;
};

TEST(PortListTest, FakeMachineListsTheAdapterAndTheUartOnly) {
    const FakeMachine m;
    const std::vector<PortInfo> ports =
        ListSerialPorts(m.Roots(), {m.Path("dev/ttyS0"), m.Path("dev/serial/by-id/" + kById)});
    ASSERT_EQ(ports.size(), 2u);

    const PortInfo& uart = ports[0];
    EXPECT_EQ(uart.m_name, "ttyS0");
    EXPECT_EQ(uart.m_device, m.Path("dev/ttyS0"));
    EXPECT_EQ(uart.m_driver, "serial");
    EXPECT_FALSE(uart.m_usb);
    EXPECT_TRUE(uart.m_byId.empty());
    EXPECT_EQ(uart.m_comPorts, std::vector<int>{0});
    ASSERT_EQ(uart.m_holders.size(), 1u);
    EXPECT_EQ(uart.m_holders[0].m_pid, 555);
    EXPECT_EQ(uart.m_holders[0].m_command, "cu");
    EXPECT_TRUE(uart.m_access.m_exists);

    const PortInfo& usb = ports[1];
    EXPECT_EQ(usb.m_name, "ttyUSB0");
    EXPECT_EQ(usb.m_driver, "ftdi_sio");
    EXPECT_TRUE(usb.m_usb);
    EXPECT_EQ(usb.m_vendorId, "0403");
    EXPECT_EQ(usb.m_productId, "6001");
    EXPECT_EQ(usb.m_manufacturer, "FTDI");
    EXPECT_EQ(usb.m_product, "FT232R USB UART");
    EXPECT_EQ(usb.m_serial, "A12345");
    EXPECT_EQ(usb.m_byId, std::vector<std::string>{m.Path("dev/serial/by-id/" + kById)});
    // COM2 was named by its by-id path.
    EXPECT_EQ(usb.m_comPorts, std::vector<int>{1});
    ASSERT_EQ(usb.m_holders.size(), 1u);
    EXPECT_EQ(usb.m_holders[0].m_pid, 4242);
    EXPECT_EQ(usb.m_holders[0].m_command, "minicom");
}

TEST(PortListTest, ThisMachineListsWithoutFailing) {
    const std::vector<std::string> com{PortDevicePath(0), PortDevicePath(1)};
    for (const PortInfo& p : ListSerialPorts(PortRoots{}, com)) {
        SCOPED_TRACE(p.m_name);
        EXPECT_FALSE(p.m_name.empty());
        EXPECT_EQ(p.m_device.rfind("/dev/", 0), 0u);
        EXPECT_FALSE(p.m_name.starts_with("pts") || p.m_name == "ptmx" || p.m_name == "console");
    }
}

TEST(PortListTest, AnOpenFileShowsThisProcessAsItsHolder) {
    const TempDir dir;
    const std::string file = dir / "node";
    WriteFile(file, "");
    EXPECT_TRUE(FindHolders(file, PortRoots{}).empty());
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::vector<PortHolder> holders = FindHolders(file, PortRoots{});
    ::close(fd);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].m_pid, ::getpid());
    EXPECT_FALSE(holders[0].m_command.empty());
}

TEST(PortListTest, ReadWritePermissionByOwnerGroupAndOthers) {
    constexpr uid_t kOwner = 0, kMe = 1000;
    constexpr gid_t kDialout = 20, kMine = 1000;
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        std::vector<gid_t> groups;
        bool may;
    } cases[] = {
        {"group member of 0660", 0660, kOwner, {kMine, kDialout}, true},
        {"not in the group of 0660", 0660, kOwner, {kMine}, false},
        {"group may only read", 0640, kOwner, {kDialout}, false},
        {"others may read and write", 0666, kOwner, {kMine}, true},
        {"owner of 0600", 0600, kMe, {kMine}, true},
        // The owner's bits count for the owner, even when the group's would allow.
        {"owner without write, group with", 0460, kMe, {kDialout}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MayOpenReadWrite(c.mode, c.owner, kDialout, kMe, c.groups), c.may);
    }
    EXPECT_TRUE(MayOpenReadWrite(0600, 1, 1, 0, {})); // root
}

TEST(PortListTest, AMissingDeviceCannotBeOpened) {
    const PortAccess a = CheckAccess("/dev/vennix-no-such-device");
    EXPECT_FALSE(a.m_exists);
    EXPECT_FALSE(a.m_mayOpen);
}

// A stable by-id name is a symbolic link: the port opens through it and holds the
// device it leads to.
TEST(PortListTest, APortOpensThroughALinkToItsDevice) {
    PtyUnit unit;
    ASSERT_TRUE(unit.Valid());
    const TempDir dir;
    const std::string link = dir / "usb-Vennix_Adapter-if00-port0";
    fs::create_symlink(unit.SlavePath(), link);
    SetPortDevice(0, link);
    SerialPort port;
    ASSERT_EQ(port.Open(0, 6, 0, 1, 0), 1);
    EXPECT_TRUE(SameDevice(link, unit.SlavePath()));
    const std::vector<PortHolder> holders = FindHolders(unit.SlavePath(), PortRoots{});
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].m_pid, ::getpid());
    const std::uint8_t byte = 0x5A;
    port.Write(&byte, 1);
    EXPECT_EQ(unit.Receive(1), std::vector<std::uint8_t>{0x5A});
    port.Close();
    SetPortDevice(0, "");
}

} // namespace
