// Port > Devices...: the serial devices of this machine as `vennix-cli ports` lists
// them, and the device COM1 and COM2 open, picked from the list or typed (a
// pseudo-terminal is never listed). OK keeps the choice in the settings (group "Ports")
// and maps the ports at once, except a port the command line or the environment set
// for this run: it keeps its device, and the dialog says so beside it. CVennixApp runs
// the dialog from the Port menu; tests drive it with a fake machine's roots.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "serial/PortList.h"

class QComboBox;
class QLabel;
class QTableWidget;

inline constexpr int kChosenPorts = 2; // COM1 and COM2

// Stores `device` under the settings key `key` ("COM1", "COM2"); "" removes the key.
using PortSettingWriter = std::function<void(const std::string& key, const std::string& device)>;

// What OK does: each port's choice (`chosen[0]` for COM1; "" for the default device)
// goes to `write`, and a port whose device the command line or the environment did
// not set opens the chosen device from now on.
void SavePortDevices(const std::array<std::string, kChosenPorts>& chosen,
                     const PortSettingWriter& write);

class CDevicesDlg : public QDialog {
    Q_OBJECT
  public:
    // Lists the serial devices under `roots` and preselects each port's device: the
    // current one, or the saved one when the command line or the environment set it.
    explicit CDevicesDlg(const PortRoots& roots = {}, QWidget* parent = nullptr);

    // OK: saves and applies the choices (SavePortDevices over the application's
    // QSettings); a store that cannot be written is reported before the dialog closes.
    void accept() override;

    // For tests and screenshots.
    QTableWidget* Table() const { return m_table; }
    QComboBox* DeviceBox(int portIndex) const { return m_boxes.at(portIndex); }
    QLabel* Note(int portIndex) const { return m_notes.at(portIndex); }

  private:
    QTableWidget* m_table = nullptr;
    std::array<QComboBox*, kChosenPorts> m_boxes{};
    std::array<QLabel*, kChosenPorts> m_notes{};
};
