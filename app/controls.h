// controls.h: the main dialog's controls in template order and its string table, for windows
// built without the resource compiler (the headless window of the tests).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "app/resource.h"
#include "platform/headless/headless_window.h"

namespace pictavo {

// Each entry pairs a control number from resource.h with its kind and starting caption, in the
// order the dialog template gives the controls; an empty caption leaves the control blank.
inline std::vector<ControlDefinition> MainDialogControls() {
  // A new list is built on each call, so a caller may change its copy without touching any other.
  return {
      {IDB_WRITE, ControlKind::PushButton, "&Write"},
      {IDE_START_IMAGE_PATH, ControlKind::Edit, ""},
      {IDB_SAVE, ControlKind::PushButton, "&Save"},
      {IDB_COMM_MODE, ControlKind::PushButton, "Select COMM Mode"},
      {IDS_STATUS_TEXT_CTL, ControlKind::Static, ""},
      {IDB_START_IMAGE_BROWSE, ControlKind::PushButton, "..."},
      {IDP_PROGRESS, ControlKind::ProgressBar, ""},
      {IDC_START_IMAGE, ControlKind::CheckBox, "Start BMP "},
      {IDB_SCREEN_FOLDER_BROWSE, ControlKind::PushButton, "..."},
      {IDE_SCREEN_FOLDER, ControlKind::Edit, ""},
      {IDC_SCREEN_SET, ControlKind::CheckBox, "Screen BMP "},
      {IDE_USER_IMAGE_PATH, ControlKind::Edit, ""},
      {IDB_USER_IMAGE_BROWSE, ControlKind::PushButton, "..."},
      {IDC_USER_IMAGE, ControlKind::CheckBox, "User Image"},
      {IDG_SOURCES, ControlKind::GroupBox, ""},
      {IDC_ALL_SOURCES, ControlKind::CheckBox, "UserImage && Screen && Start File Selection"},
      {IDE_PACKAGE_FILE_PATH, ControlKind::Edit, ""},
      {IDB_PACKAGE_FILE_BROWSE, ControlKind::PushButton, "..."},
      {IDC_PACKAGE_FILE, ControlKind::CheckBox, "LoadFile Path"},
  };
}

// Pairs each string number with its text from resource.h. SetStatusString looks these texts up by
// number. LoadFilterText reads IDS_LOGO_FILTER, whose filter parts are separated by newlines
// rather than the NUL bytes used in the inline filters.
inline std::map<int, std::string> MainDialogStrings() {
  return {{IDS_SUCCESS, TEXT_SUCCESS},         {IDS_LOGO_FILTER, TEXT_LOGO_FILTER},
          {IDS_SAVE_ERROR, TEXT_SAVE_ERROR},   {IDS_LOAD_ERROR, TEXT_LOAD_ERROR},
          {IDS_WRITE_ERROR, TEXT_WRITE_ERROR}, {IDS_OPEN_COMM_ERROR, TEXT_OPEN_COMM_ERROR}};
}

}  // namespace pictavo
