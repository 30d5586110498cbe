// selection_commands.cpp: the five check boxes, their exchange with the selection and the controls they enable.
#include "app/main_dialog.h"

namespace pictavo {

// Binds each of the five boxes to its sourceSelection field and the progress bar to its control;
// each handler calls UpdateData(true) before reading the fields.
void MainDialog::DoDataExchange(DataExchange& exchange) {
  exchange.CheckBox(IDC_PACKAGE_FILE, sourceSelection.packageFileChecked);
  exchange.CheckBox(IDC_ALL_SOURCES, sourceSelection.allSourcesChecked);
  exchange.CheckBox(IDC_USER_IMAGE, sourceSelection.userImageChecked);
  exchange.CheckBox(IDC_START_IMAGE, sourceSelection.startImageChecked);
  exchange.CheckBox(IDC_SCREEN_SET, sourceSelection.screenSetChecked);
  exchange.Control(IDP_PROGRESS, progressBar);
}

// A payload's browse button and path field follow its box, but only in separate-sources mode.
void MainDialog::OnUserImageCheck() {
  UpdateData(true);
  // Both fields must be exactly 1: userImageChecked 1 with allSourcesChecked 0 disables both
  // controls.
  bool on = sourceSelection.userImageChecked == 1 && sourceSelection.allSourcesChecked == 1;
  EnableControl(IDB_USER_IMAGE_BROWSE, on);
  EnableControl(IDE_USER_IMAGE_PATH, on);
}

void MainDialog::OnStartImageCheck() {
  UpdateData(true);
  bool on = sourceSelection.startImageChecked == 1 && sourceSelection.allSourcesChecked == 1;
  EnableControl(IDE_START_IMAGE_PATH, on);
  EnableControl(IDB_START_IMAGE_BROWSE, on);
}

void MainDialog::OnScreenSetCheck() {
  UpdateData(true);
  bool on = sourceSelection.screenSetChecked == 1 && sourceSelection.allSourcesChecked == 1;
  EnableControl(IDE_SCREEN_FOLDER, on);
  EnableControl(IDB_SCREEN_FOLDER_BROWSE, on);
}

void MainDialog::OnAllSourcesCheck() {
  UpdateData(true);
  // Re-runs each payload handler so its path field and browse button follow the new mode; each
  // calls UpdateData again.
  OnUserImageCheck();
  OnStartImageCheck();
  OnScreenSetCheck();

  // allSourcesChecked of 1 enables the three payload boxes and disables the package path and
  // browse controls.
  bool separate = sourceSelection.allSourcesChecked == 1;
  EnableControl(IDC_USER_IMAGE, separate);
  EnableControl(IDC_START_IMAGE, separate);
  EnableControl(IDC_SCREEN_SET, separate);

  // The two mode boxes exclude each other.
  SetCheck(IDC_PACKAGE_FILE, !separate);
  // The field is set along with the box, so sourceSelection agrees without another exchange.
  sourceSelection.packageFileChecked = separate ? 0 : 1;
  EnableControl(IDE_PACKAGE_FILE_PATH, !separate);
  EnableControl(IDB_PACKAGE_FILE_BROWSE, !separate);
}

void MainDialog::OnPackageFileCheck() {
  UpdateData(true);
  bool package = sourceSelection.packageFileChecked == 1;
  EnableControl(IDE_PACKAGE_FILE_PATH, package);
  EnableControl(IDB_PACKAGE_FILE_BROWSE, package);
  // OnAllSourcesCheck reads this box back through UpdateData, so packageFileChecked 1 gives
  // allSourcesChecked 0 and packageFileChecked stays 1.
  SetCheck(IDC_ALL_SOURCES, !package);
  OnAllSourcesCheck();
}

}  // namespace pictavo
