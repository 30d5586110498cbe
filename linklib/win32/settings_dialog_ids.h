// settings_dialog_ids.h: resource numbers of the link settings dialog (shared with its tests).
#pragma once

#define IDD_LINK_SETTINGS 100
#define IDC_LINK_SERIAL 1001
#define IDC_LINK_TCP 1002
#define IDC_LINK_COM_PORT 1003
#define IDC_LINK_BAUD_RATE 1004
#define IDC_LINK_HOST 1005
#define IDC_LINK_TCP_PORT 1006
#define IDC_LINK_MESSAGE 1007

// The dialog's caption, which its tests look for.
#define LINK_SETTINGS_CAPTION "Terminal link settings"
