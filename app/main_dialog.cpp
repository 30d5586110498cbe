// main_dialog.cpp: construction, start-up, close and command routing of the main window.
#include "app/main_dialog.h"

#include <initializer_list>

#include "platform/resources.h"

namespace pictavo {

// The dialog takes ownership of the terminal library, and the icon is loaded before any window
// exists. The remembered paths are read later, by RestoreSettings in OnInitDialog.
MainDialog::MainDialog(std::unique_ptr<TerminalLibrary> terminalLibrary)
    : DialogBase(IDD_MAIN), appIcon(LoadAppIcon(IDI_APP)), terminal(std::move(terminalLibrary)) {
  settingsFileName.Assign(kSettingsFileName);
}

MainDialog::~MainDialog() = default;

// Every path field and browse button starts disabled and the progress bar hidden, so only Write,
// Save and the mode button are usable at first.
bool MainDialog::OnInitDialog() {
  DialogBase::OnInitDialog();
  window().SetIcon(appIcon);

  for (int id : {IDB_USER_IMAGE_BROWSE, IDE_USER_IMAGE_PATH, IDE_START_IMAGE_PATH, IDB_START_IMAGE_BROWSE,
                 IDE_SCREEN_FOLDER, IDB_SCREEN_FOLDER_BROWSE, IDE_PACKAGE_FILE_PATH, IDB_PACKAGE_FILE_BROWSE}) {
    EnableControl(id, false);
  }
  ShowControl(IDP_PROGRESS, false);
  EnableControl(IDB_COMM_MODE, true);
  EnableControl(IDB_SAVE, true);
  EnableControl(IDB_WRITE, true);

  // Must run before the SetControlText calls that show the restored paths and before the preloads
  // that read them.
  RestoreSettings();
  SetControlText(IDE_USER_IMAGE_PATH, userImagePath.c_str());
  SetControlText(IDE_START_IMAGE_PATH, startBmpPath.c_str());
  SetControlText(IDE_SCREEN_FOLDER, screenPath.c_str());
  SetControlText(IDE_PACKAGE_FILE_PATH, loadFilePath.c_str());

  // Each preload reports its own failures; one failing does not stop the next.
  if (!userImagePath.empty()) LoadUserImage();
  if (!startBmpPath.empty()) LoadStartImage();
  if (!screenPath.empty()) LoadScreenSet();
  // Unlike the three loads above, LoadPackage shows no message and runs no data exchange, and its
  // result is dropped here.
  if (!loadFilePath.empty()) LoadPackage(loadFilePath.c_str());
  return true;
}

// A close request can arrive while a command is still on the stack, so the count kept by
// CommandScope decides whether to close now or later.
void MainDialog::OnClose() {
  if (runningCommands_ > 0) {
    // The running command still reads the payloads and the paths: close once it has ended.
    closePending_ = true;
    return;
  }
  CloseNow();
}

// The pending flag is cleared first so a later ~CommandScope cannot close a second time. Then the
// payload buffers are freed, the settings are written, and the base class closes the window.
void MainDialog::CloseNow() {
  closePending_ = false;
  imagePackage.ReleaseBuffers();
  StoreSettings();
  DialogBase::OnClose();
}

// Scopes can nest when a command runs while another is waiting. Only the outermost exit, when the
// count returns to zero, performs a deferred close.
MainDialog::CommandScope::CommandScope(MainDialog& dialog) : dialog_(dialog) { ++dialog_.runningCommands_; }

MainDialog::CommandScope::~CommandScope() {
  if (--dialog_.runningCommands_ == 0 && dialog_.closePending_) dialog_.CloseNow();
}

bool MainDialog::OnCommand(int id, int code) {
  // A code of 0 means a click. Any other notification returns false and is left to the default
  // handling.
  if (code != 0) return false;  // only clicks are routed
  switch (id) {
    case IDB_SAVE: OnSave(); return true;
    case IDB_WRITE: OnWrite(); return true;
    case IDB_COMM_MODE: OnCommMode(); return true;
    case IDC_USER_IMAGE: OnUserImageCheck(); return true;
    case IDC_START_IMAGE: OnStartImageCheck(); return true;
    case IDC_SCREEN_SET: OnScreenSetCheck(); return true;
    case IDB_USER_IMAGE_BROWSE: OnBrowseUserImage(); return true;
    case IDB_START_IMAGE_BROWSE: OnBrowseStartImage(); return true;
    case IDB_SCREEN_FOLDER_BROWSE: OnBrowseScreenFolder(); return true;
    case IDC_ALL_SOURCES: OnAllSourcesCheck(); return true;
    case IDC_PACKAGE_FILE: OnPackageFileCheck(); return true;
    case IDB_PACKAGE_FILE_BROWSE: OnBrowsePackageFile(); return true;
    default: return false;
  }
}

// The window paints the icon when the dialog is minimized; its return says whether it painted.
bool MainDialog::OnPaint() { return window().PaintMinimizedIcon(appIcon); }

IconHandle MainDialog::OnQueryDragIcon() { return appIcon; }

// Returning false leaves every other message to the default handling. For the progress message,
// wParam and lParam go unchanged to OnTransferProgress, whose value becomes the message result.
bool MainDialog::WindowProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) {
  if (message != kTransferProgressMessage) return false;
  *result = OnTransferProgress(wParam, lParam);
  return true;
}

}  // namespace pictavo
