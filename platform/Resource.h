// Identifiers of the dialog templates and of their controls, shared by the dialogs
// (flash/, protection/) and by whatever host draws them (the desktop application).
#pragma once

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_VENNIX_FORM = 101;
inline constexpr int IDD_TRANSFER = 103;
inline constexpr int IDD_PASSWORD = 134;
inline constexpr int IDD_HANDSHAKE = 135;

// Controls. IDC_STOP is the STOP button of the transfer dialog and the OK button of
// the password dialog.
inline constexpr int IDC_STOP = 1000;
inline constexpr int IDC_PASSWORD = 1003;
inline constexpr int IDC_PROGRESS = 1005;
inline constexpr int IDC_PERCENT = 1006;
inline constexpr int IDC_STATUS_TEXT = 1008;
