// main_dialog.h: the tool's one window: payloads, selection, paths, progress and every command.
#pragma once
#include <cstdint>
#include <memory>

#include "app/resource.h"
#include "package/image_package.h"
#include "platform/dialog_base.h"
#include "platform/text_buffer.h"
#include "terminal/terminal_library.h"
#include "ui/source_selection.h"

namespace pictavo {

// WindowProc catches this message number and passes its parameters to OnTransferProgress.
constexpr unsigned kTransferProgressMessage = 0x500;  // from the terminal library during a block write
// Copied into settingsFileName for RestoreSettings and StoreSettings, and also given to the
// terminal library factory in MainApp.
constexpr const char* kSettingsFileName = "Pictavo.ini";

// The payloads live in imagePackage, the check-box state in sourceSelection and the paths in
// fixed-size text buffers. Every click reaches its handler through OnCommand, and Save defers a
// close with CommandScope until it has ended.
class MainDialog : public DialogBase {
 public:
  explicit MainDialog(std::unique_ptr<TerminalLibrary> terminal);
  ~MainDialog() override;

  // Dialog overridables.
  bool OnInitDialog() override;
  void OnClose() override;
  void DoDataExchange(DataExchange& exchange) override;
  bool OnCommand(int id, int code) override;
  bool OnPaint() override;
  IconHandle OnQueryDragIcon() override;
  bool WindowProc(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;

  // User-interface operations used by every command.
  void SetStatusText(const char* text);
  // Fetches the text of a string number through the window's LoadText and shows it in the status
  // line.
  void SetStatusString(int stringId);
  void SetControlText(int id, const char* text);
  void EnableControl(int id, bool on);
  void ShowControl(int id, bool on);
  void SetCheck(int id, bool on);
  void ShowMessage(const char* text);
  bool AskYesNo(const char* text);
  void SetCaption(const char* text);
  void SetProgressRange(int low, int high);
  void SetProgressPosition(int position);
  // These progress operations act on the control numbered progressBar.
  int GetProgressPosition();
  void GetProgressRange(int* low, int* high);
  void PumpMessages();

  // Source selection commands.
  void OnUserImageCheck();
  void OnStartImageCheck();
  void OnScreenSetCheck();
  void OnAllSourcesCheck();
  void OnPackageFileCheck();

  // Sources.
  int LoadUserImage();
  int LoadStartImage();
  int LoadScreenSet();
  int LoadPackage(const char* path);
  void OnBrowseUserImage();
  void OnBrowseStartImage();
  void OnBrowseScreenFolder();
  void OnBrowsePackageFile();

  // Save and Write.
  void OnSave();
  void OnWrite();
  // kind is a payload kind such as UserImage, StartImage or ScreenSet.
  void UploadWithProgress(int kind);
  void UploadPayload(int kind);
  int OpenTerminal(long& link);
  void OnCommMode();

  // Progress.
  void ResetProgress();
  void StartProgress();
  void BeginBlockProgress(std::int32_t blockLength, std::int32_t payloadLength);
  void EndBlockProgress();
  std::intptr_t OnTransferProgress(std::uintptr_t wParam, std::intptr_t lParam);

  // Settings file.
  void RestoreSettings();
  void StoreSettings();

  // State, readable by tests.
  const ImagePackage& package() const { return imagePackage; }
  ImagePackage& package() { return imagePackage; }
  const SourceSelection& selection() const { return sourceSelection; }
  const PathText& userImagePathText() const { return userImagePath; }
  const PathText& startBmpPathText() const { return startBmpPath; }
  const PathText& screenPathText() const { return screenPath; }
  const PathText& screenRootPathText() const { return screenRootPath; }
  const PathText& rootPathText() const { return rootPath; }
  const LongPathText& loadFilePathText() const { return loadFilePath; }
  std::int32_t progressBase() const { return ProgressBase; }
  float blockShare() const { return BlockShare; }
  bool closePending() const { return closePending_; }

 private:
  // Keeps a close request that arrives while Write or Save runs until that command has ended.
  class CommandScope {
   public:
    explicit CommandScope(MainDialog& dialog);
    ~CommandScope();

   private:
    // The referenced dialog must outlive the scope, because the destructor updates its counter and
    // may close it.
    MainDialog& dialog_;
  };
  friend class CommandScope;

  void CloseNow();
  int BlockExtent() const;
  int SavePayloadFile(int kind);  // 0 when the operator cancelled the chooser

  IconHandle appIcon;
  std::unique_ptr<TerminalLibrary> terminal;
  SourceSelection sourceSelection;
  // The package path has the longer buffer. The file choosers fill buffers of
  // LongPathText::capacity(), and a folder path must also fit a PathText.
  LongPathText loadFilePath;
  LongPathText settingsFileName;
  int progressBar = 0;  // control number once bound by the first data exchange
  std::int32_t ProgressBase = 0;
  float BlockShare = 1.0f;
  PathText rootPath;
  PathText screenRootPath;
  PathText userImagePath;
  ImagePackage imagePackage;
  // OnBrowseScreenFolder sets both screenRootPath and this path to the chosen folder. After a
  // successful LoadScreenSet, the folder field shows this path, which the loader may have changed.
  PathText screenPath;
  PathText startBmpPath;

  // Counts live CommandScope objects. closePending_ is set by OnClose while the count is above
  // zero and cleared by CloseNow.
  int runningCommands_ = 0;
  bool closePending_ = false;
};

}  // namespace pictavo
