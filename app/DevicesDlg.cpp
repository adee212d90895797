/*
 * Builds the Devices dialog: a read-only table of the machine's serial ports, then one editable
 * combo box per COM port offering every device node and by-id link. On OK, each choice goes to
 * QSettings through SavePortDevices, which also applies it at once to ports not fixed for this
 * run. SavePortDevices takes any writer, so the mapping runs apart from QSettings. A port set by
 * the command line or environment shows its saved setting in the box and a note beside it, while
 * its current device is left alone.
 */
#include "app/DevicesDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/SettingsNames.h"
#include "serial/PortDevices.h"

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("Devices", text);
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Zero-based port index to settings key: 0 gives "COM1", 1 gives "COM2".
std::string ComKey(int index) {
    return "COM" + std::to_string(index + 1);
}

QString SettingName(const std::string& key) {
    return QString::fromLatin1(kSettingsPortsGroup) + '/' + Q(key);
}

// The port's device for this run only: the settings cannot change it.
bool SetForThisRun(int index) {
    const PortSource source = PortDeviceSource(index);
    return source == PortSource::CommandLine || source == PortSource::Environment;
}

constexpr int kDevicePathLength = 64; // characters: a by-id path shows whole
constexpr int kWidestTable = 1000;    // pixels; the table scrolls beyond

// Column order of the table; kColumns is also the column count and the size of each row's cell
// array.
enum Column { kDevice, kCom, kById, kDriver, kMayOpen, kHeldBy, kColumns };

// Lists every COM port mapped to this device, e.g. indices {0, 1} give "COM1, COM2"; the text is
// empty when none is.
QString ComText(const PortInfo& port) {
    QStringList names;
    for (int index : port.m_comPorts)
        names << Q(ComKey(index));
    return names.join(QStringLiteral(", "));
}

// A missing driver name shows as "unknown", and a USB device gets its USB text appended after a
// comma.
QString DriverText(const PortInfo& port) {
    const QString driver = port.m_driver.empty() ? Tr("unknown") : Q(port.m_driver);
    return port.m_usb ? driver + QStringLiteral(", ") + Q(PortUsbText(port)) : driver;
}

} // namespace

// Both ports are written to the settings even when the run's device came from the command line or
// environment, so the choice holds at the next start; only the live mapping is skipped for those
// ports.
void SavePortDevices(const std::array<std::string, kChosenPorts>& chosen,
                     const PortSettingWriter& write) {
    for (int index = 0; index < kChosenPorts; ++index) {
        write(ComKey(index), chosen[index]);
        if (!SetForThisRun(index))
            SetPortDevice(index, chosen[index], PortSource::Settings);
    }
}

CDevicesDlg::CDevicesDlg(const PortRoots& roots, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr("Devices"));
    // Each port's current path goes to ListSerialPorts in port order, index 0 for COM1.
    std::vector<std::string> current;
    for (int index = 0; index < kChosenPorts; ++index)
        current.push_back(PortDevicePath(index));
    const std::vector<PortInfo> ports = ListSerialPorts(roots, current);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ports.empty() ? Tr("No serial device was found on this machine.")
                                               : Tr("Serial devices of this machine:")));
    // One row per listed port; an empty list still builds a zero-row table under the "No serial
    // device" label.
    m_table = new QTableWidget(static_cast<int>(ports.size()), kColumns, this);
    m_table->setHorizontalHeaderLabels({Tr("Device"), Tr("Port"), Tr("Stable name (by-id)"),
                                        Tr("Driver"), Tr("May open"), Tr("Held by")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const PortInfo& port = ports[static_cast<std::size_t>(row)];
        QStringList byId;
        for (const std::string& link : port.m_byId)
            byId << Q(link);
        // The order must match enum Column; several by-id links share one cell, one per line.
        const QString cells[kColumns] = {Q(port.m_device),
                                         ComText(port),
                                         byId.join('\n'),
                                         DriverText(port),
                                         Q(PortAccessText(port.m_access)),
                                         Q(PortHoldersText(port.m_holders))};
        for (int column = 0; column < kColumns; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The tool tip repeats the text, so a cell cut off by the width cap can still be read.
            item->setToolTip(cells[column]);
            m_table->setItem(row, column, item);
        }
    }
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for every column (a by-id name is long), within reason.
    int width = 2 * m_table->frameWidth();
    for (int column = 0; column < kColumns; ++column)
        width += m_table->columnWidth(column);
    // Sums every column plus both frame edges and caps the result: columns totalling 1200 px give
    // a 1000 px minimum, and the rest scrolls.
    m_table->setMinimumWidth(std::min(width, kWidestTable));
    layout->addWidget(m_table);

    // The choices: every listed device under its node and its stable names.
    QStringList choices;
    for (const PortInfo& port : ports) {
        choices << Q(port.m_device);
        for (const std::string& link : port.m_byId)
            choices << Q(link);
    }
    // Read only here, for the saved value of a port that is fixed for this run.
    const QSettings settings;
    auto* grid = new QGridLayout;
    for (int index = 0; index < kChosenPorts; ++index) {
        auto* box = new QComboBox(this);
        box->setEditable(true);
        // Typed text is not added to the list; OK reads it back through currentText().
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(choices);
        box->setMinimumContentsLength(kDevicePathLength);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The placeholder numbers the default tty from zero: COM1's box shows /dev/ttyS0 and
        // COM2's shows /dev/ttyS1.
        box->lineEdit()->setPlaceholderText(
            Tr("%1 (the default)").arg(QStringLiteral("/dev/ttyS%1").arg(index)));
        auto* note = new QLabel(this);
        note->setWordWrap(true);
        if (SetForThisRun(index)) {
            // What the settings hold stays on offer; the run keeps its own device.
            box->setEditText(settings.value(SettingName(ComKey(index))).toString());
            note->setText(
                Tr("Uses %1 from the %2 for this run; the choice here is saved for "
                   "the next start.")
                    .arg(Q(PortDevicePath(index)), Tr(PortSourceName(PortDeviceSource(index)))));
        } else {
            // A port still on its default device starts empty, so accepting it unchanged saves ""
            // and stores no key, instead of writing the default path.
            box->setEditText(PortDeviceSource(index) == PortSource::Default
                                 ? QString()
                                 : Q(PortDevicePath(index)));
            note->hide();
        }
        // The '&' before the digit makes Alt+1 and Alt+2 move focus to the buddy combo box.
        auto* label = new QLabel(Tr("COM&%1:").arg(index + 1), this);
        label->setBuddy(box);
        // Each port takes two grid rows: the label and the box, then the note under the box.
        grid->addWidget(label, 2 * index, 0);
        grid->addWidget(box, 2 * index, 1);
        grid->addWidget(note, 2 * index + 1, 1);
        m_boxes[index] = box;
        m_notes[index] = note;
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addWidget(
        new QLabel(Tr("Pick a device or type its path (a pseudo-terminal, for instance); leave it "
                      "empty for the default.")));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    for (QAbstractButton* button : buttons->buttons())
        button->setIcon(QIcon()); // plain OK and Cancel, like the message boxes
    connect(buttons, &QDialogButtonBox::accepted, this, &CDevicesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDevicesDlg::reject);
    layout->addWidget(buttons);
    m_boxes[0]->setFocus();
}

void CDevicesDlg::accept() {
    std::array<std::string, kChosenPorts> chosen;
    for (int index = 0; index < kChosenPorts; ++index)
        chosen[index] = m_boxes[index]->currentText().trimmed().toStdString();
    QSettings settings;
    // An empty choice removes the key rather than storing "", so an unset port and a cleared one
    // read back the same.
    SavePortDevices(chosen, [&settings](const std::string& key, const std::string& device) {
        if (device.empty())
            settings.remove(SettingName(key));
        else
            settings.setValue(SettingName(key), Q(device));
    });
    // sync forces the write now, so status() reports a failure while the dialog can still tell the
    // user; SavePortDevices has already applied the live mapping by this point.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        QMessageBox::warning(this, windowTitle(),
                             Tr("The choice holds until the window closes, but it could not be "
                                "saved in %1.")
                                 .arg(settings.fileName()));
    }
    // The dialog closes even after the warning, so a failed save does not keep it open.
    QDialog::accept();
}
