// source_commands.cpp: the browse buttons and the loads of the user image, start image, screen set
// and package file, with what the operator sees of each.
#include <string>

#include "app/main_dialog.h"
#include "package/package_file.h"
#include "package/payload_files.h"
#include "package/screen_set.h"
#include "ui/filter_text.h"

namespace pictavo {

namespace {
constexpr const char* kFileSelectFailed = "File select faile !";
constexpr const char* kFolderSelectFailed = "Folder Select Faile !";
constexpr char kUserImageFilter[] = "User ImageFiles(*.BIN)\0*.BIN\0All Files(*.*)\0*.*\0";
constexpr char kPackageFileFilter[] = "Total ImageFiles(*.BIN)\0*.BIN\0All Files(*.*)\0*.*\0";
}  // namespace

// The data exchange first copies the edit field into userImagePath, so a path typed by hand is the
// one loaded.
int MainDialog::LoadUserImage() {
  UpdateData(true);
  int loaded = LoadUserImageFile(imagePackage, userImagePath.c_str());
  if (!loaded) ShowMessage(kFileSelectFailed);
  return loaded;
}

int MainDialog::LoadStartImage() {
  UpdateData(true);
  int loaded = LoadStartImageFile(imagePackage, startBmpPath.c_str());
  if (!loaded) ShowMessage(kFolderSelectFailed);
  return loaded;
}

// Messages raised during the load reach a message box through the lambda. NoMatchingFile still
// counts as success but leaves the folder field alone. Failed, or any other outcome, reports and
// gives 0.
int MainDialog::LoadScreenSet() {
  UpdateData(true);
  ScreenSetLoad outcome =
      LoadScreenSetInto(imagePackage, screenPath.c_str(), [this](const char* text) { ShowMessage(text); });
  switch (outcome) {
    case ScreenSetLoad::NoMatchingFile:
      UpdateData(false);
      return 1;
    case ScreenSetLoad::Loaded:
      SetControlText(IDE_SCREEN_FOLDER, screenPath.c_str());
      UpdateData(false);
      return 1;
    case ScreenSetLoad::Failed:
    default:
      ShowMessage(kFolderSelectFailed);
      return 0;
  }
}

// Passes the loader's result straight through, with no message and no data exchange.
int MainDialog::LoadPackage(const char* path) { return LoadPackageFile(imagePackage, path); }

void MainDialog::OnBrowseUserImage() {
  SetStatusText("");
  char chosen[LongPathText::capacity()] = {};
  // On cancel, the status line stays cleared and no path or payload changes.
  if (!window().ChooseOpenFile(chosen, kUserImageFilter)) return;
  // A path longer than the buffer is refused like a failed load, never cut.
  int loaded = 0;
  if (userImagePath.Assign(chosen)) {
    loaded = LoadUserImage();
  } else {
    ShowMessage(kFileSelectFailed);
  }
  // Set from this attempt alone, so a refused path or a failed load marks the user image as not
  // loaded even if one was loaded before.
  imagePackage.userImageLoaded = loaded;
  if (loaded) SetControlText(IDE_USER_IMAGE_PATH, userImagePath.c_str());
  SetStatusString(loaded ? IDS_SUCCESS : IDS_LOAD_ERROR);
  // Copies the members back into the controls.
  UpdateData(false);
}

// Unlike the user image browse, this takes its filter from the string table, leaves the status
// line alone, and leaves the failure message to LoadStartImage.
void MainDialog::OnBrowseStartImage() {
  char filter[kFilterTextCapacity] = {};
  LoadFilterText(window(), filter, IDS_LOGO_FILTER);
  char chosen[LongPathText::capacity()] = {};
  if (!window().ChooseOpenFile(chosen, filter)) return;
  if (!startBmpPath.Assign(chosen)) {
    ShowMessage(kFolderSelectFailed);
    return;
  }
  if (LoadStartImage()) SetControlText(IDE_START_IMAGE_PATH, startBmpPath.c_str());
}

void MainDialog::OnBrowseScreenFolder() {
  char chosen[LongPathText::capacity()] = {};
  if (!window().ChooseFolder("JPEG File Path", chosen)) {
    ShowMessage(kFolderSelectFailed);
  } else if (PathText fits; !fits.Assign(chosen)) {
    ShowMessage(kFolderSelectFailed);  // longer than the folder buffers: refused, never cut
  } else {
    screenRootPath.Assign(chosen);
    screenPath.Assign(chosen);
    if (!LoadScreenSet()) ShowMessage(kFolderSelectFailed);
  }
  // Runs on every branch, including a cancelled or refused folder.
  UpdateData(false);
}

void MainDialog::OnBrowsePackageFile() {
  SetStatusText("");
  char chosen[LongPathText::capacity()] = {};
  if (!window().ChooseOpenFile(chosen, kPackageFileFilter)) return;
  int loaded = 0;
  // A path too long for loadFilePath loads nothing and shows no message box; packageLoaded becomes
  // 0 and the status shows the load error.
  if (loadFilePath.Assign(chosen)) {
    SetControlText(IDE_PACKAGE_FILE_PATH, loadFilePath.c_str());
    loaded = LoadPackageFile(imagePackage, loadFilePath.c_str());
  }
  imagePackage.packageLoaded = loaded;
  SetStatusString(loaded ? IDS_SUCCESS : IDS_LOAD_ERROR);
  UpdateData(false);
}

}  // namespace pictavo
