// save_command.cpp: Save: the payloads as one package file, or the selected ones as a file each.
#include <cstring>

#include "app/main_dialog.h"
#include "package/package_file.h"
#include "package/safe_save.h"

namespace pictavo {

namespace {
constexpr const char* kSaveModeQuestion = "Please select save mode\n(Yes= All), No(Select)";
constexpr const char* kSelectCheckbox = "Please select checkbox";
constexpr char kDataFilter[] = "Data Files(*.BIN)\0*.BIN\0All Files(*.*)\0*.*\0";
}  // namespace

void MainDialog::OnSave() {
  CommandScope running(*this);
  UpdateData(true);
  if (AskYesNo(kSaveModeQuestion)) {
    if (sourceSelection.packageFileChecked != 1) {
      ShowMessage(kSelectCheckbox);
      return;
    }
    if (imagePackage.userImageLength == 0 || imagePackage.screenSetLength == 0) return;
    SetStatusText("");
    char chosen[LongPathText::capacity()] = {};
    if (!window().ChooseSaveFile(chosen, kDataFilter)) return;
    ByteBuffer bytes = BuildPackageBytes(imagePackage);
    EnableControl(IDB_SAVE, false);
    int saved = 0;
    if (bytes.ok()) SaveFileReplacing(chosen, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &saved);
    SetStatusString(saved ? IDS_SUCCESS : IDS_SAVE_ERROR);
    EnableControl(IDB_SAVE, true);
    return;
  }

  if (sourceSelection.allSourcesChecked != 1) {
    ShowMessage(kSelectCheckbox);
    return;
  }
  if (sourceSelection.userImageChecked == 1 && imagePackage.userImageLoaded == 1 && !SavePayloadFile(UserImage)) return;
  if (sourceSelection.startImageChecked == 1 && imagePackage.startImageLoaded == 1 && !SavePayloadFile(StartImage)) return;
  if (sourceSelection.screenSetChecked == 1 && imagePackage.screenSetLoaded == 1) SavePayloadFile(ScreenSet);
}

int MainDialog::SavePayloadFile(int kind) {
  SetStatusText("");
  char chosen[LongPathText::capacity()] = {};
  if (!window().ChooseSaveFile(chosen, kDataFilter)) return 0;
  EnableControl(IDB_SAVE, false);

  const std::uint8_t* bytes = nullptr;
  std::int32_t length = 0;
  if (kind == UserImage) {
    bytes = imagePackage.userImageData.data();
    length = imagePackage.userImageLength;
  } else if (kind == StartImage) {
    bytes = imagePackage.startImageBlock;
    length = kStartImageSize;
  } else {
    bytes = imagePackage.screenSetData.data();
    length = imagePackage.screenSetLength;
  }
  // Saved from a copy: the queue drained below may run a command that reloads the payload.
  ByteBuffer copy = ByteBuffer::FilledWithFF(static_cast<std::size_t>(length));
  if (copy.ok() && length > 0 && bytes != nullptr) std::memcpy(copy.data(), bytes, length);
  if (kind == UserImage) StartProgress();

  int saved = 0;
  if (copy.ok()) SaveFileReplacing(chosen, copy.data(), static_cast<std::uint32_t>(length), &saved);
  SetStatusString(saved ? IDS_SUCCESS : IDS_SAVE_ERROR);
  EnableControl(IDB_SAVE, true);
  return 1;
}

}  // namespace pictavo
