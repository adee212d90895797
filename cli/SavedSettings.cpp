/*
 * Reads one COM mapping from the desktop application's user-scope native settings under the Ports
 * group; a missing key gives an empty string.
 */
#include "cli/SavedSettings.h"

#include <QSettings>
#include <QString>

#include "platform/SettingsNames.h"

std::string SavedPortDevice(const std::string& comName) {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kSettingsCompany,
                             kSettingsApplication);
    const QString key =
        QString::fromUtf8(kSettingsPortsGroup) + '/' + QString::fromStdString(comName);
    return settings.value(key).toString().toStdString();
}
