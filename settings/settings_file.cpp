// settings_file.cpp: the remembered source paths, read once at start and written once at close.
#include "app/main_dialog.h"
#include "platform/profile.h"

namespace pictavo {

namespace {
constexpr const char* kSection = "TYPE";
}

void MainDialog::RestoreSettings() {
  rootPath.Clear();
  screenRootPath.Clear();
  screenPath.Clear();
  userImagePath.Clear();
  startBmpPath.Clear();
  settingsFileName.Assign(kSettingsFileName);

  // The reader cuts a longer value at the buffer's capacity; that is the file's rule, not ours.
  char value[LongPathText::capacity()];
  auto read = [&](const char* key, auto& buffer) {
    GetProfileText(kSection, key, "", value, static_cast<std::uint32_t>(buffer.capacity()), settingsFileName.c_str());
    buffer.AssignCut(value);
  };
  read("SCREENPATH", screenPath);
  read("SCREENROOTPATH", screenRootPath);
  read("STARTBMPPATH", startBmpPath);
  read("USERIMAGEPATH", userImagePath);
  read("ROOTPATH", rootPath);
  read("LOADFILEPATH", loadFilePath);
}

void MainDialog::StoreSettings() {
  // A failed write is not reported: the paths of this run are then lost, nothing else.
  const char* file = settingsFileName.c_str();
  WriteProfileText(kSection, "ROOTPATH", rootPath.c_str(), file);
  WriteProfileText(kSection, "USERIMAGEPATH", userImagePath.c_str(), file);
  WriteProfileText(kSection, "STARTBMPPATH", startBmpPath.c_str(), file);
  WriteProfileText(kSection, "SCREENROOTPATH", screenRootPath.c_str(), file);
  WriteProfileText(kSection, "SCREENPATH", screenPath.c_str(), file);
  WriteProfileText(kSection, "LOADFILEPATH", loadFilePath.c_str(), file);
}

}  // namespace pictavo
