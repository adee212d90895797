// The Protection command's logic. The view's OnProtection calls RunProtectionCommand with its mode
// state (m_protectionOn, the check mark of the Protection item) and its password dialog. While the
// mode is on, the right password ends it and clears g_protectFilter for every later open; while it
// is off, a confirmation starts it again: the check mark, the password prompt and the filter for
// every later open.
#pragma once

#include <string>

class CPasswordDlg;

// Ends protection mode if `typed` is the password, byte for byte: protectionOn and
// g_protectFilter become 0 and it returns true. Otherwise shows "Error password!"
// and changes nothing. The command and the command line's --password share it.
bool EndProtection(const std::string& typed, int& protectionOn);

// Runs the command. May show "Declassify the protection mode!", "Error password!"
// or the question "Are you sure you will start protection mode?".
void RunProtectionCommand(int& protectionOn, CPasswordDlg& passwordDlg);
