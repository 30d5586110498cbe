// resource.h: numbers of the main dialog, its controls, its icon and its strings (shared with pictavo.rc).
#pragma once

#define IDD_MAIN 129
#define IDI_APP 128

// Push buttons
#define IDB_WRITE 1280
#define IDB_SAVE 1313
#define IDB_COMM_MODE 1018
#define IDB_START_IMAGE_BROWSE 1024
#define IDB_SCREEN_FOLDER_BROWSE 1045
#define IDB_USER_IMAGE_BROWSE 1025
#define IDB_PACKAGE_FILE_BROWSE 1032
// Edit fields
#define IDE_START_IMAGE_PATH 1028
#define IDE_SCREEN_FOLDER 1031
#define IDE_USER_IMAGE_PATH 1029
#define IDE_PACKAGE_FILE_PATH 1030
// Check boxes
#define IDC_START_IMAGE 1023
#define IDC_SCREEN_SET 1027
#define IDC_USER_IMAGE 1026
#define IDC_ALL_SOURCES 1001
#define IDC_PACKAGE_FILE 1033
// Others
#define IDS_STATUS_TEXT_CTL 1000
#define IDP_PROGRESS 1040
#define IDG_SOURCES 1038

// String table
#define IDS_SUCCESS 102
#define IDS_LOGO_FILTER 103
#define IDS_SAVE_ERROR 104
#define IDS_LOAD_ERROR 105
#define IDS_WRITE_ERROR 107
#define IDS_OPEN_COMM_ERROR 109

#define TEXT_SUCCESS "Sucess!"
#define TEXT_LOGO_FILTER "Open LOGO Files (*.bmp)\n*.bmp\nAll Files (*.*)\n*.*\n"
#define TEXT_SAVE_ERROR "File save error!"
#define TEXT_LOAD_ERROR "File load error!"
#define TEXT_WRITE_ERROR "Write error!"
#define TEXT_OPEN_COMM_ERROR "Open comm error!"
