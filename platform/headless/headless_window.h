// headless_window.h: an in-memory window for tests: controls with text and states, scripted message
// boxes and choosers, and a queue of posted actions that PumpMessages runs.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dialog_base.h"
#include "platform/window.h"

namespace pictavo {

enum class ControlKind { PushButton, CheckBox, Edit, Static, GroupBox, ProgressBar };

struct ControlDefinition {
  int id;
  ControlKind kind;
  const char* caption;
};

struct HeadlessControl {
  ControlKind kind = ControlKind::Static;
  std::string text;
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  int low = 0, high = 100, position = 0;
};

class HeadlessWindow : public Window {
 public:
  // Controls in template order (which is the tab order); strings of the program's string table.
  HeadlessWindow(const std::vector<ControlDefinition>& controls, std::map<int, std::string> strings,
                 std::string caption);

  // Runs the dialog's start-up and puts the focus on the first enabled tab stop.
  void Open(DialogBase& dialog);

  // The operator's input. Click refuses (false) a disabled or hidden control, like the real driver.
  bool Click(int id);
  void PressEnter();
  void PressEscape();
  void RequestClose();
  // A message sent to the window: the dialog's own window procedure sees it first.
  std::intptr_t Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
  // Runs at the next PumpMessages, like a click waiting in the queue.
  void Post(std::function<void()> action);

  // Scripted answers; an unscripted question or chooser fails the run (see unexpected()).
  void AnswerNextQuestion(bool yes) { questionAnswers_.push_back(yes); }
  void ChooseNextFile(const std::string& path) { fileAnswers_.push_back({true, path}); }
  void CancelNextFileChooser() { fileAnswers_.push_back({false, ""}); }
  void ChooseNextFolder(const std::string& path) { folderAnswers_.push_back({true, path}); }
  void CancelNextFolderChooser() { folderAnswers_.push_back({false, ""}); }

  // What happened.
  const HeadlessControl& control(int id) const;
  std::string text(int id) const { return control(id).text; }
  bool enabled(int id) const { return control(id).enabled; }
  bool visible(int id) const { return control(id).visible; }
  bool checked(int id) const { return control(id).checked; }
  int focus() const { return focus_; }
  const std::string& caption() const { return caption_; }
  const std::vector<std::string>& captions() const { return captionHistory_; }
  const std::vector<std::string>& messages() const { return messages_; }  // message boxes, in order
  const std::vector<std::string>& questions() const { return questions_; }
  const std::vector<std::string>& fileFilters() const { return fileFilters_; }  // one per file chooser shown
  const std::vector<std::string>& statusHistory() const { return statusHistory_; }
  const std::vector<int>& positions() const { return positionHistory_; }
  bool ended() const { return ended_; }
  int result() const { return result_; }
  int pumps() const { return pumps_; }
  // Things the test did not script (an unanswered box or chooser), by description.
  const std::vector<std::string>& unexpected() const { return unexpected_; }

  // Window
  void SetItemText(int id, const char* text) override;
  void EnableItem(int id, bool on) override;
  void ShowItem(int id, bool on) override;
  void SetItemCheck(int id, bool on) override;
  bool GetItemCheck(int id) override;
  void SetProgressRange(int id, int low, int high) override;
  void SetProgressPosition(int id, int position) override;
  int GetProgressPosition(int id) override;
  void GetProgressRange(int id, int* low, int* high) override;
  void SetCaption(const char* text) override;
  void SetIcon(IconHandle icon) override { icon_ = icon; }
  bool PaintMinimizedIcon(IconHandle) override { return false; }
  void ShowMessage(const char* text) override;
  bool AskYesNo(const char* text) override;
  void PumpMessages() override;
  void EndDialog(int result) override;
  WindowHandle Handle() override { return this; }
  int ChooseOpenFile(char* path, const char* filter) override;
  int ChooseSaveFile(char* path, const char* filter) override;
  int ChooseFolder(const char* title, char* path) override;
  int LoadText(int id, char* buffer, int capacity) override;

 private:
  struct Answer {
    bool chosen;
    std::string path;
  };
  HeadlessControl& at(int id);
  int ChooseFile(char* path, const char* filter, const char* what);
  bool IsTabStop(const HeadlessControl& c) const;

  DialogBase* dialog_ = nullptr;
  std::vector<int> order_;
  std::map<int, HeadlessControl> controls_;
  std::map<int, std::string> strings_;
  std::string caption_;
  std::vector<std::string> captionHistory_;
  IconHandle icon_ = nullptr;
  int focus_ = 0;
  std::deque<std::function<void()>> queue_;
  std::deque<bool> questionAnswers_;
  std::deque<Answer> fileAnswers_;
  std::deque<Answer> folderAnswers_;
  std::vector<std::string> messages_, questions_, fileFilters_, statusHistory_, unexpected_;
  std::vector<int> positionHistory_;
  bool ended_ = false;
  int result_ = 0;
  int pumps_ = 0;
};

// The argument to a progress message a fake library sends through the handle the tool gave it.
inline std::intptr_t SendToWindow(WindowHandle handle, unsigned message, std::uintptr_t wParam,
                                  std::intptr_t lParam) {
  return static_cast<HeadlessWindow*>(handle)->Send(message, wParam, lParam);
}

}  // namespace pictavo
