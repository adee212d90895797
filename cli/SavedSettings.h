// The settings the desktop application keeps, as the command line reads them: only the
// COM mapping (group "Ports"). Read through QSettings so both programs agree on the
// file and its format.
#pragma once

#include <string>

// The saved device for `comName` ("COM1", "COM2"), or "" when none is saved.
std::string SavedPortDevice(const std::string& comName);
