// save_command.cpp: Save: the payloads as one package file, or the selected ones as a file each.
#include "app/main_dialog.h"
#include "engine/package_save.h"
#include "engine/payload.h"

namespace pictavo {

namespace {
constexpr const char* kSaveModeQuestion = "Please select save mode\n(Yes= All), No(Select)";
constexpr const char* kSelectCheckbox = "Please select checkbox";
constexpr char kDataFilter[] = "Data Files(*.BIN)\0*.BIN\0All Files(*.*)\0*.*\0";
}  // namespace

// Yes saves the whole package to one file and needs the package check box. No saves each payload
// that is both checked and loaded to a file of its own, in the order user image, start image,
// screen set.
void MainDialog::OnSave() {
  CommandScope running(*this);
  // Reads the check boxes into sourceSelection before any of them is tested.
  UpdateData(true);
  if (AskYesNo(kSaveModeQuestion)) {
    if (sourceSelection.packageFileChecked != 1) {
      ShowMessage(kSelectCheckbox);
      return;
    }
    // An empty package returns without any message or chooser.
    if (!PackageHasContent(imagePackage)) return;
    SetStatusText("");
    char chosen[LongPathText::capacity()] = {};
    if (!window().ChooseSaveFile(chosen, kDataFilter)) return;
    // The button is disabled only while the file is written and is enabled again whatever the
    // outcome.
    EnableControl(IDB_SAVE, false);
    SetStatusString(SavePackageFile(imagePackage, chosen) ? IDS_SUCCESS : IDS_SAVE_ERROR);
    EnableControl(IDB_SAVE, true);
    return;
  }

  if (sourceSelection.allSourcesChecked != 1) {
    ShowMessage(kSelectCheckbox);
    return;
  }
  // SavePayloadFile gives 0 only when the chooser is cancelled, which stops the later saves. A
  // failed write still gives 1, so the next payload is still offered.
  if (sourceSelection.userImageChecked == 1 && imagePackage.userImageLoaded == 1 && !SavePayloadFile(UserImage)) return;
  if (sourceSelection.startImageChecked == 1 && imagePackage.startImageLoaded == 1 && !SavePayloadFile(StartImage)) return;
  if (sourceSelection.screenSetChecked == 1 && imagePackage.screenSetLoaded == 1) SavePayloadFile(ScreenSet);
}

int MainDialog::SavePayloadFile(int kind) {
  SetStatusText("");
  char chosen[LongPathText::capacity()] = {};
  if (!window().ChooseSaveFile(chosen, kDataFilter)) return 0;
  EnableControl(IDB_SAVE, false);

  // Saved from a copy: the queue drained below may run a command that reloads the payload.
  ByteBuffer copy = CopyPayload(imagePackage, kind);
  // Only a user image save starts the progress display.
  if (kind == UserImage) StartProgress();
  SetStatusString(SavePayloadCopy(copy, chosen) ? IDS_SUCCESS : IDS_SAVE_ERROR);
  EnableControl(IDB_SAVE, true);
  return 1;
}

}  // namespace pictavo
