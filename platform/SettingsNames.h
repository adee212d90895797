// The names under which the per-user settings are kept: the desktop application writes
// them (recent files, the COM mapping), the command line reads the COM mapping from the
// same store. Both reach the store through QSettings; the core only names it.
#pragma once

inline constexpr const char* kSettingsCompany = "Local AppWizard-Generated Applications";
inline constexpr const char* kSettingsApplication = "Vennix";
// Group of the COM mapping; its keys are "COM1" and "COM2".
inline constexpr const char* kSettingsPortsGroup = "Ports";
