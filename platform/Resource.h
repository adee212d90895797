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

// Commands of the view (menu items, tool bar buttons, accelerators) and of the
// framework.
inline constexpr int ID_FLASH_ERROR = 32773;
inline constexpr int ID_FLASH_NORMAL = 32775;
inline constexpr int ID_PROTECTION = 32777;
inline constexpr int ID_PORT_COM1 = 32779;
inline constexpr int ID_PORT_COM2 = 32781;
inline constexpr int ID_BAUD_9600 = 32783;
inline constexpr int ID_BAUD_2400 = 32785;
inline constexpr int ID_BAUD_1200 = 32787;
// Port > Devices...: which device COM1 and COM2 open (the desktop application only).
inline constexpr int ID_PORT_DEVICES = 32789;
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
