// Port > Devices: the dialog over a fake machine with one USB adapter, what OK saves
// and maps, Cancel, a port the command line or the environment set for the run, and
// the menu item that opens it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QToolBar>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ModalScript.h"
#include "ShellRig.h"
#include "app/DevicesDlg.h"
#include "platform/Resource.h"
#include "platform/SettingsNames.h"
#include "serial/PortDevices.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const std::string kById = "usb-FTDI_FT232R_USB_UART_A12345-if00-port0";

// sys/, dev/, proc/ and lock/ below a temporary directory with one FTDI adapter,
// ttyUSB0, as the kernel and udev show it.
class FakeAdapterMachine {
  public:
    FakeAdapterMachine() {
        const std::string usb = "sys/devices/pci0000:00/usb1/1-2";
        const std::string port = usb + "/1-2:1.0/ttyUSB0";
        const std::string tty = port + "/tty/ttyUSB0";
        for (auto [name, value] : {std::pair{"idVendor", "0403"},
                                   {"idProduct", "6001"},
                                   {"manufacturer", "FTDI"},
                                   {"product", "FT232R USB UART"},
                                   {"serial", "A12345"}})
            Attr(usb + "/" + name, value);
        Link(port + "/driver", "sys/bus/usb-serial/drivers/ftdi_sio");
        Link(port + "/subsystem", "sys/bus/usb-serial");
        Attr(tty + "/uevent", "MAJOR=188\nMINOR=0\nDEVNAME=ttyUSB0\n");
        Link(tty + "/device", port);
        Link("sys/class/tty/ttyUSB0", tty);
        Attr("dev/ttyUSB0", "");
        Link("dev/serial/by-id/" + kById, "dev/ttyUSB0");
        fs::create_directories(Path("proc"));
        fs::create_directories(Path("lock"));
    }

    PortRoots Roots() const { return {Path("sys"), Path("dev"), Path("proc"), Path("lock")}; }
    std::string Path(const std::string& relative) const { return m_dir / relative; }
    QString Device() const { return QString::fromStdString(Path("dev/ttyUSB0")); }
    QString ById() const { return QString::fromStdString(Path("dev/serial/by-id/" + kById)); }

  private:
    void Attr(const std::string& relative, const std::string& content) {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        WriteFile(Path(relative), content);
    }
    // A relative link to `target`, both inside the tree.
    void Link(const std::string& relative, const std::string& target) {
        const fs::path link = Path(relative);
        fs::create_directories(link.parent_path());
        fs::create_symlink(fs::relative(Path(target), link.parent_path()), link);
    }

    TempDir m_dir;
};

// Each test starts and ends with no saved mapping and the default devices.
class DevicesDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QCoreApplication::setOrganizationName(QString::fromLatin1(kSettingsCompany));
        QCoreApplication::setApplicationName(QString::fromLatin1(kSettingsApplication));
        Reset();
    }
    void TearDown() override { Reset(); }

    static void Reset() {
        QSettings().remove(QString::fromLatin1(kSettingsPortsGroup));
        SetPortDevice(0, "");
        SetPortDevice(1, "");
    }
    static void Save(const QString& com, const QString& device) {
        QSettings().setValue(QString::fromLatin1(kSettingsPortsGroup) + '/' + com, device);
    }
    // The saved device of `com`, or "(none)" when the key is absent.
    static std::string Saved(const QString& com) {
        return QSettings()
            .value(QString::fromLatin1(kSettingsPortsGroup) + '/' + com, "(none)")
            .toString()
            .toStdString();
    }
    static void Press(CDevicesDlg& dlg, QDialogButtonBox::StandardButton which) {
        QPushButton* button = dlg.findChild<QDialogButtonBox*>()->button(which);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    FakeAdapterMachine m_machine;
};

TEST_F(DevicesDlgTest, ListsTheAdapterAndOffersItsNames) {
    SetPortDevice(1, m_machine.ById().toStdString(), PortSource::Settings);
    CDevicesDlg dlg(m_machine.Roots());
    const QTableWidget& table = *dlg.Table();
    ASSERT_EQ(table.rowCount(), 1);
    std::vector<std::string> row;
    for (int column = 0; column < table.columnCount(); ++column)
        row.push_back(table.item(0, column)->text().toStdString());
    const std::vector<std::string> expected{
        m_machine.Device().toStdString(),
        "COM2",
        m_machine.ById().toStdString(),
        "ftdi_sio, 0403:6001 FTDI FT232R USB UART, serial A12345",
        "yes",
        "no other process"};
    EXPECT_EQ(row, expected);

    for (int index : {0, 1}) {
        const QComboBox& box = *dlg.DeviceBox(index);
        EXPECT_TRUE(box.isEditable());
        EXPECT_EQ(box.count(), 2);
        EXPECT_EQ(box.itemText(0), m_machine.Device());
        EXPECT_EQ(box.itemText(1), m_machine.ById());
        EXPECT_TRUE(dlg.Note(index)->text().isEmpty());
    }
    // COM1 at its default shows the default as a hint; COM2 shows its device.
    EXPECT_EQ(dlg.DeviceBox(0)->currentText(), "");
    EXPECT_EQ(dlg.DeviceBox(0)->lineEdit()->placeholderText(), "/dev/ttyS0 (the default)");
    EXPECT_EQ(dlg.DeviceBox(1)->currentText(), m_machine.ById());
}

// Whatever this machine has: each listed device is offered with its stable names.
TEST_F(DevicesDlgTest, ThisMachinesOwnPortsAreListedToo) {
    CDevicesDlg dlg;
    int names = 0;
    for (int row = 0; row < dlg.Table()->rowCount(); ++row) {
        const QString byId = dlg.Table()->item(row, 2)->text();
        names += 1 + (byId.isEmpty() ? 0 : static_cast<int>(byId.count('\n')) + 1);
    }
    EXPECT_EQ(dlg.DeviceBox(0)->count(), names);
}

TEST_F(DevicesDlgTest, OkSavesTheChoicesAndMapsThePortsAtOnce) {
    Save("COM2", "/dev/old-choice");
    SetPortDevice(1, "/dev/old-choice", PortSource::Settings);
    CDevicesDlg dlg(m_machine.Roots());
    EXPECT_EQ(dlg.DeviceBox(1)->currentText(), "/dev/old-choice");
    dlg.DeviceBox(0)->setCurrentIndex(1); // the by-id name
    dlg.DeviceBox(1)->setEditText(" /dev/pts/7 ");
    Press(dlg, QDialogButtonBox::Ok);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Saved("COM1"), m_machine.ById().toStdString());
    EXPECT_EQ(Saved("COM2"), "/dev/pts/7");
    EXPECT_EQ(PortDevicePath(0), m_machine.ById().toStdString());
    EXPECT_EQ(PortDeviceSource(0), PortSource::Settings);
    EXPECT_EQ(PortDevicePath(1), "/dev/pts/7");

    // Emptied: the key goes and the port opens its default again.
    CDevicesDlg again(m_machine.Roots());
    EXPECT_EQ(again.DeviceBox(0)->currentText(), m_machine.ById());
    again.DeviceBox(0)->clearEditText();
    Press(again, QDialogButtonBox::Ok);
    EXPECT_EQ(Saved("COM1"), "(none)");
    EXPECT_EQ(PortDevicePath(0), "/dev/ttyS0");
    EXPECT_EQ(PortDeviceSource(0), PortSource::Default);
    EXPECT_EQ(Saved("COM2"), "/dev/pts/7");
}

TEST_F(DevicesDlgTest, CancelChangesNothing) {
    Save("COM1", "/dev/kept");
    SetPortDevice(0, "/dev/kept", PortSource::Settings);
    CDevicesDlg dlg(m_machine.Roots());
    dlg.DeviceBox(0)->setCurrentIndex(0);
    dlg.DeviceBox(1)->setEditText("/dev/pts/8");
    Press(dlg, QDialogButtonBox::Cancel);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(Saved("COM1"), "/dev/kept");
    EXPECT_EQ(Saved("COM2"), "(none)");
    EXPECT_EQ(PortDevicePath(0), "/dev/kept");
    EXPECT_EQ(PortDevicePath(1), "/dev/ttyS1");
}

// A device the command line or the environment gave for the run stays for the run;
// the choice is saved for the next start, and the dialog says so beside the port.
TEST_F(DevicesDlgTest, APortSetForTheRunKeepsItsDevice) {
    const std::pair<PortSource, QString> cases[] = {
        {PortSource::CommandLine, "command line"},
        {PortSource::Environment, "environment"},
    };
    for (const auto& [source, sourceName] : cases) {
        SCOPED_TRACE(sourceName.toStdString());
        Reset();
        Save("COM1", "/dev/saved");
        SetPortDevice(0, "/dev/pts/9", source);
        CDevicesDlg dlg(m_machine.Roots());
        EXPECT_EQ(dlg.DeviceBox(0)->currentText(), "/dev/saved");
        EXPECT_EQ(dlg.Note(0)->text(), "Uses /dev/pts/9 from the " + sourceName +
                                           " for this run; the choice here is saved for the "
                                           "next start.");
        EXPECT_TRUE(dlg.Note(1)->text().isEmpty());
        dlg.DeviceBox(0)->setCurrentIndex(0);
        Press(dlg, QDialogButtonBox::Ok);
        EXPECT_EQ(Saved("COM1"), m_machine.Device().toStdString());
        EXPECT_EQ(PortDevicePath(0), "/dev/pts/9");
        EXPECT_EQ(PortDeviceSource(0), source);
    }
}

// A store that cannot be written (here a directory stands where the file goes): the
// user is told, and the ports take the choice for this run all the same.
TEST_F(DevicesDlgTest, ASettingsFileThatCannotBeWrittenIsReported) {
    const fs::path file = QSettings().fileName().toStdString();
    const fs::path aside = file.string() + ".aside";
    if (fs::exists(file))
        fs::rename(file, aside);
    fs::create_directories(file);
    CDevicesDlg dlg(m_machine.Roots());
    dlg.DeviceBox(0)->setEditText("/dev/pts/5");
    ModalScript script;
    script.Then(script.Answer(QMessageBox::Ok));
    Press(dlg, QDialogButtonBox::Ok);
    fs::remove(file);
    if (fs::exists(aside))
        fs::rename(aside, file);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.Messages(),
              std::vector<std::string>{"The choice holds until the window closes, but it could "
                                       "not be saved in " +
                                       file.string() + "."});
    EXPECT_EQ(PortDevicePath(0), "/dev/pts/5");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// The rule itself, over a recording store: every port is written, only the ports the
// run did not set are mapped.
TEST_F(DevicesDlgTest, SavePortDevicesWritesBothAndMapsThoseTheRunLeftAlone) {
    SetPortDevice(1, "/dev/from-env", PortSource::Environment);
    std::vector<std::pair<std::string, std::string>> written;
    SavePortDevices({"/dev/ttyUSB3", ""}, [&](const std::string& key, const std::string& device) {
        written.emplace_back(key, device);
    });
    EXPECT_EQ(written, (std::vector<std::pair<std::string, std::string>>{{"COM1", "/dev/ttyUSB3"},
                                                                         {"COM2", ""}}));
    EXPECT_EQ(PortDevicePath(0), "/dev/ttyUSB3");
    EXPECT_EQ(PortDeviceSource(0), PortSource::Settings);
    EXPECT_EQ(PortDevicePath(1), "/dev/from-env");
}

TEST_F(DevicesDlgTest, ThePortMenuOpensTheDialog) {
    ShellRig rig;
    ASSERT_TRUE(rig.Start());
    QAction* item = rig.Frame()->Action(ID_PORT_DEVICES);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->statusTip(), "Choose the serial device for COM1 and COM2");
    EXPECT_TRUE(item->shortcut().isEmpty());
    EXPECT_FALSE(rig.Frame()->ToolBar()->actions().contains(item));
    ModalScript script;
    script.Then(ModalScript::OnDialog("Devices", [](QDialog& d) {
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        return true;
    }));
    item->trigger();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(Saved("COM1"), "(none)");
}

} // namespace
