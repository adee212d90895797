// Why a port did not open, as the user reads it: the diagnosis over a fake tree of
// /dev, /sys/class/tty, /proc and the lock directories, and SerialPort::OpenError for
// each kind of failure on real devices.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "PtyUnit.h"
#include "serial/PortDevices.h"
#include "serial/PortDiagnosis.h"
#include "serial/SerialPort.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A fake system tree; Paths() points the diagnosis at it.
class FakeTree {
  public:
    // Creates no sys/class/tty, so a tree without AddTtyClass has no tty class at all, which the
    // name-based test below relies on.
    FakeTree() {
        fs::create_directories(m_dir.Path() / "dev");
        fs::create_directories(m_dir.Path() / "proc");
        fs::create_directories(m_dir.Path() / "lock");
    }
    // The lock directory is passed as a one-element list inside the paths.
    SystemPaths Paths() const {
        return {Root() / "dev", Root() / "sys/class/tty", Root() / "proc", {Root() / "lock"}};
    }
    const fs::path& Root() const { return m_dir.Path(); }
    // The full path under the fake dev, in the same form the diagnosis puts into its messages.
    std::string Dev(const std::string& name) const { return (Root() / "dev" / name).string(); }

    void AddDevice(const std::string& name) const { WriteFile(Dev(name), ""); }
    // A tty class entry; `uartType` is the 8250 driver's type file ("" for none).
    void AddTtyClass(const std::string& name, bool hasDevice, const std::string& uartType) const {
        // `hasDevice` adds the device subdirectory, which marks hardware behind the entry; the
        // type file is written with a trailing newline.
        const fs::path entry = Root() / "sys/class/tty" / name;
        fs::create_directories(entry);
        if (hasDevice)
            fs::create_directories(entry / "device");
        if (!uartType.empty())
            WriteFile(entry / "type", uartType + "\n");
    }
    // A process with `command` and descriptor 3 open on `target`.
    void AddProcess(pid_t pid, const std::string& command, const std::string& target) const {
        // comm gets a trailing newline. An empty `target` makes a live process with no descriptor,
        // which is how a running lock owner is modelled.
        const fs::path dir = Root() / "proc" / std::to_string(pid);
        fs::create_directories(dir / "fd");
        WriteFile(dir / "comm", command + "\n");
        if (!target.empty())
            fs::create_symlink(target, dir / "fd" / "3");
    }
    void AddLockFile(const std::string& name, const std::string& content) const {
        // Lock files are named LCK.. followed by the device's base name.
        WriteFile(Root() / "lock" / ("LCK.." + name), content);
    }

  private:
    TempDir m_dir;
};

// Kept: ttyS0 (device dir and a UART type of 4) and ttyUSB0 (device dir, no type file). Dropped:
// ttyS1 (type 0), tty5 (no device dir) and ttyACM0 (no file under dev). Plain files such as
// ttyUSB0 without a class entry are not listed.
TEST(PortDiagnosisTest, SerialDevicesAreTheTtyClassEntriesWithHardware) {
    FakeTree tree;
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0", "tty5"})
        tree.AddDevice(name);
    tree.AddTtyClass("ttyS0", true, "4");
    tree.AddTtyClass("ttyS1", true, "0"); // no UART behind it
    tree.AddTtyClass("ttyUSB0", true, "");
    tree.AddTtyClass("tty5", false, "");   // a virtual console
    tree.AddTtyClass("ttyACM0", true, ""); // no device file

    EXPECT_EQ(ListSerialDevices(tree.Paths()),
              (std::vector<std::string>{tree.Dev("ttyS0"), tree.Dev("ttyUSB0")}));
}

// Files are added out of order, and only serial driver prefixes count, so null, tty1 and ptmx are
// dropped. The result comes back sorted: ttyACM1, ttyS0, ttyUSB3.
TEST(PortDiagnosisTest, WithoutATtyClassTheDeviceNamesOfSerialDriversCount) {
    FakeTree tree;
    for (const char* name : {"ttyUSB3", "null", "tty1", "ttyS0", "ttyACM1", "ptmx"})
        tree.AddDevice(name);
    EXPECT_EQ(
        ListSerialDevices(tree.Paths()),
        (std::vector<std::string>{tree.Dev("ttyACM1"), tree.Dev("ttyS0"), tree.Dev("ttyUSB3")}));
}

TEST(PortDiagnosisTest, TheHolderComesFromALiveLockFileOrAnOpenDescriptor) {
    struct Case {
        const char* name;
        std::string lockFile; // content of LCK..ttyUSB0, "" for none
        bool lockOwnerRuns;   // process 4321 exists
        bool otherHasItOpen;  // process 777 has the device open
        pid_t pid;            // 0: no holder found
        std::string command;
    };
    // The same pid stored as four raw bytes instead of padded text.
    const std::string binaryPid("\xE1\x10\x00\x00", 4); // 4321, as older programs write it
    const Case cases[] = {
        {"ASCII lock file", "      4321\n", true, true, 4321, "minicom"},
        {"binary lock file", binaryPid, true, false, 4321, "minicom"},
        {"stale lock file, open descriptor", "      4321\n", false, true, 777, "screen"},
        {"open descriptor only", "", false, true, 777, "screen"},
        {"nobody", "", false, false, 0, ""},
    };
    // Each case builds a fresh tree so no lock file or process carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTree tree;
        tree.AddDevice("ttyUSB0");
        // Process 12 holds a different device, so it must never be reported; in the "nobody" case
        // it is the only process present.
        tree.AddProcess(12, "bash", tree.Dev("ttyS0")); // another device
        if (!c.lockFile.empty())
            tree.AddLockFile("ttyUSB0", c.lockFile);
        // When the lock's owner is not running, the lock counts as stale and the search falls back
        // to open descriptors, which finds process 777 ("screen").
        if (c.lockOwnerRuns)
            tree.AddProcess(4321, "minicom", "");
        if (c.otherHasItOpen)
            tree.AddProcess(777, "screen", tree.Dev("ttyUSB0"));

        const auto holder = FindPortHolder(tree.Dev("ttyUSB0"), tree.Paths());
        // A pid of 0 in a row means the search must find nobody at all.
        if (c.pid == 0) {
            EXPECT_FALSE(holder.has_value());
            continue;
        }
        ASSERT_TRUE(holder.has_value());
        EXPECT_EQ(holder->m_pid, c.pid);
        EXPECT_EQ(holder->m_command, c.command);
    }
}

// The device list shows only ttyS0 because a tty class exists and ttyUSB0 has no entry in it.
// Process 777 holds ttyUSB0 through a descriptor, so EBUSY and EWOULDBLOCK both name it; ttyS0 has
// no holder and gets the generic busy text.
TEST(PortDiagnosisTest, EveryKindOfFailureGetsItsOwnLine) {
    FakeTree tree;
    tree.AddDevice("ttyS0");
    tree.AddTtyClass("ttyS0", true, "4");
    tree.AddDevice("ttyUSB0");
    tree.AddProcess(777, "screen", tree.Dev("ttyUSB0"));
    const std::string missing = tree.Dev("ttyUSB9");
    const std::string usb = tree.Dev("ttyUSB0");

    struct Case {
        const char* name;
        std::string device;
        int err;
        std::string expected;
    };
    const Case cases[] = {
        {"missing", missing, ENOENT,
         missing + ": no such device; serial devices present: " + tree.Dev("ttyS0")},
        {"no hardware behind it", usb, EIO,
         usb + ": no device answers behind it (Input/output error); serial devices present: " +
             tree.Dev("ttyS0")},
        {"busy by the exclusive flag", usb, EBUSY, usb + ": busy, held by process 777 (screen)"},
        {"busy by the lock", usb, EWOULDBLOCK, usb + ": busy, held by process 777 (screen)"},
        {"busy, holder unknown", tree.Dev("ttyS0"), EBUSY,
         tree.Dev("ttyS0") + ": busy, another program holds it"},
        {"not a terminal", usb, ENOTTY,
         usb + ": not a serial device (Inappropriate ioctl for device)"},
        {"anything else", usb, EMFILE, usb + ": cannot be opened (Too many open files)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeOpenFailure(c.device, c.err, tree.Paths()), c.expected) << c.name;

    // With no device at all, the text asks whether the adapter is plugged in instead of listing
    // devices.
    const FakeTree empty;
    EXPECT_EQ(DescribeOpenFailure(missing, ENOENT, empty.Paths()),
              missing +
                  ": no such device; no serial device is present (is the adapter plugged in?)");
}

TEST(PortDiagnosisTest, PermissionDeniedNamesTheGroupToJoin) {
    FakeTree tree;
    tree.AddDevice("ttyUSB0");
    const std::string device = tree.Dev("ttyUSB0");
    // The usual owner of serial devices when we may give it away; our own group else.
    const group* dialout = ::geteuid() == 0 ? ::getgrnam("dialout") : nullptr;
    if (dialout) {
        ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
    }
    struct stat st {};
    ASSERT_EQ(::stat(device.c_str(), &st), 0);
    const group* owner = ::getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::string groupName = owner->gr_name;

    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
    const std::string text = DescribeOpenFailure(device, EACCES, tree.Paths());
    // Group 0 gets the administrator advice; any other group gets the usermod line naming it. The
    // gid read by the earlier stat still holds, because chmod does not change it.
    if (st.st_gid == 0) {
        EXPECT_NE(text.find("ask the administrator"), std::string::npos) << text;
    } else {
        EXPECT_EQ(text.rfind(device + ": permission denied; the device belongs to group " +
                                 groupName + ": join it with 'sudo usermod -aG " + groupName + " ",
                             0),
                  0u)
            << text;
        EXPECT_TRUE(text.ends_with("' and log in again")) << text;
    }

    // A device its group may not use: joining would not help.
    ASSERT_EQ(::chmod(device.c_str(), 0600), 0);
    // Mode 0600 gives the group no read or write, so joining it would not help.
    EXPECT_NE(
        DescribeOpenFailure(device, EACCES, tree.Paths())
            .find("mode 0600) lets no group of users read and write it: ask the administrator"),
        std::string::npos);
}

// ------------------------------------------------------- OpenError on real devices

constexpr int kCom1 = 0;

// Runs against a real pseudo-terminal and a temporary directory instead of the fake tree.
class OpenErrorTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_unit.Valid()); }
    void TearDown() override { SetPortDevice(kCom1, ""); }

    // Opens COM1 mapped to `device` with 8N1 at 9600 (or `stopBits`); OpenError after.
    static std::string FailedOpen(SerialPort& port, const std::string& device, int stopBits = 0) {
        SetPortDevice(kCom1, device);
        EXPECT_EQ(port.Open(kCom1, 6, 0, 1, stopBits), 0);
        std::string error = port.OpenError();
        port.Close();
        EXPECT_EQ(port.OpenError(), error) << "Close keeps the reason";
        return error;
    }

    PtyUnit m_unit;
    TempDir m_dir;
};

// What follows "no such device; " depends on the serial devices this machine has, so either form
// is accepted.
TEST_F(OpenErrorTest, MissingDeviceIsNamedWithTheSerialDevicesPresent) {
    SerialPort port;
    const std::string missing = m_dir / "ttyUSB0";
    const std::string error = FailedOpen(port, missing);
    EXPECT_EQ(error.rfind(missing + ": no such device; ", 0), 0u) << error;
    EXPECT_TRUE(error.find("serial devices present: ") != std::string::npos ||
                error.find("no serial device is present") != std::string::npos)
        << error;
}

// Both /dev/null and a plain file open but are not terminals, so each gets the ENOTTY text.
TEST_F(OpenErrorTest, SomethingThatIsNotATerminalIsSaidToBeNoSerialDevice) {
    WriteFile(m_dir / "firmware.s2", "S0\n");
    for (const std::string& device : {std::string("/dev/null"), m_dir / "firmware.s2"}) {
        SerialPort port;
        EXPECT_EQ(FailedOpen(port, device),
                  device + ": not a serial device (Inappropriate ioctl for device)");
    }
}

// The first port holds the pty, so the second Open fails busy and the holder found is this very
// process, named with getpid().
TEST_F(OpenErrorTest, ABusyDeviceNamesItsHolder) {
    SetPortDevice(kCom1, m_unit.SlavePath());
    SerialPort holder;
    ASSERT_EQ(holder.Open(kCom1, 6, 0, 1, 0), 1);
    SerialPort port;
    EXPECT_EQ(FailedOpen(port, m_unit.SlavePath()), m_unit.SlavePath() +
                                                        ": busy, held by this program (process " +
                                                        std::to_string(::getpid()) + ")");
}

// Root would open the device despite mode 0, so the check only runs for other users.
TEST_F(OpenErrorTest, PermissionDeniedNamesTheDevice) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens any device; the permission text is tested over a fake tree";
    ASSERT_EQ(::chmod(m_unit.SlavePath().c_str(), 0), 0);
    SerialPort port;
    const std::string error = FailedOpen(port, m_unit.SlavePath());
    EXPECT_EQ(error.rfind(m_unit.SlavePath() + ": permission denied", 0), 0u) << error;
}

TEST_F(OpenErrorTest, OtherFailuresAndTheirClearing) {
    SetPortDevice(kCom1, m_unit.SlavePath());
    SerialPort port;
    EXPECT_EQ(port.OpenError(), "");
    // A stopBits of 1 is one and a half stop bits, which this system refuses.
    EXPECT_EQ(FailedOpen(port, m_unit.SlavePath(), 1),
              m_unit.SlavePath() + ": one and a half stop bits cannot be set on this system");
    // Index 9 is outside the table, so Open fails before any device is tried.
    EXPECT_EQ(port.Open(9, 6, 0, 1, 0), 0);
    EXPECT_EQ(port.OpenError(), "port index 9 is not in the port table");

    // A good Open clears the reason left by the failed one.
    ASSERT_EQ(port.Open(kCom1, 6, 0, 1, 0), 1);
    EXPECT_EQ(port.OpenError(), "");
    // Opening a port that is already open fails without touching the device.
    EXPECT_EQ(port.Open(kCom1, 6, 0, 1, 0), 0);
    EXPECT_EQ(port.OpenError(), m_unit.SlavePath() + ": already open in this program");
}

} // namespace
