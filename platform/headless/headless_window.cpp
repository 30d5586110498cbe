// headless_window.cpp: the in-memory window used by native tests.
#include "platform/headless/headless_window.h"

#include <cstring>

namespace pictavo {

namespace {
// Every SetItemText on this id is also appended to statusHistory_, so tests see each status line
// in turn.
constexpr int kStatusControl = 1000;  // the status line is recorded as it changes
}

HeadlessWindow::HeadlessWindow(const std::vector<ControlDefinition>& controls, std::map<int, std::string> strings,
                               std::string caption)
    : strings_(std::move(strings)), caption_(std::move(caption)) {
  // order_ keeps the template order that Open walks for the first focus; a repeated id appears
  // twice there, and its later definition overwrites kind and caption.
  for (const ControlDefinition& entry : controls) {
    order_.push_back(entry.id);
    HeadlessControl& c = controls_[entry.id];
    c.kind = entry.kind;
    c.text = entry.caption ? entry.caption : "";
  }
}

// An unknown id is recorded in unexpected_ once and then created with defaults, so later calls on
// it find that control and add no second record.
HeadlessControl& HeadlessWindow::at(int id) {
  auto found = controls_.find(id);
  if (found == controls_.end()) {
    unexpected_.push_back("no control " + std::to_string(id));
    return controls_[id];
  }
  return found->second;
}

// Unlike at, an unknown id neither is recorded nor creates a control; it reads as a shared default
// Static control.
const HeadlessControl& HeadlessWindow::control(int id) const {
  static const HeadlessControl none;
  auto found = controls_.find(id);
  return found == controls_.end() ? none : found->second;
}

bool HeadlessWindow::IsTabStop(const HeadlessControl& c) const {
  return c.kind == ControlKind::PushButton || c.kind == ControlKind::CheckBox || c.kind == ControlKind::Edit;
}

// Attach comes first so the UpdateData(false) inside OnInitDialog finds the window; when
// OnInitDialog gives false, or no enabled, visible tab stop exists, focus_ keeps its earlier
// value.
void HeadlessWindow::Open(DialogBase& dialog) {
  dialog_ = &dialog;
  dialog.Attach(this);
  if (dialog.OnInitDialog()) {
    for (int id : order_) {
      const HeadlessControl& c = controls_[id];
      if (IsTabStop(c) && c.enabled && c.visible) {
        focus_ = id;
        break;
      }
    }
  }
}

bool HeadlessWindow::Click(int id) {
  HeadlessControl& c = at(id);
  if (!c.enabled || !c.visible || ended_) return false;
  // The tick flips before the handler runs, so OnOK's save or OnCommand already sees the new
  // state.
  if (c.kind == ControlKind::CheckBox) c.checked = !c.checked;  // automatic check box
  focus_ = id;
  if (id == kIdOk) {
    dialog_->OnOK();
  } else if (id == kIdCancel) {
    dialog_->OnCancel();
  } else {
    dialog_->OnCommand(id, 0);
  }
  return true;
}

// Enter on a focused push button goes through Click and its enabled and ended checks; on any other
// focus OnOK runs directly and a focused check box is not toggled.
void HeadlessWindow::PressEnter() {
  auto found = controls_.find(focus_);
  if (found != controls_.end() && found->second.kind == ControlKind::PushButton) {
    Click(focus_);
  } else {
    dialog_->OnOK();
  }
}

// Neither Escape nor a close request checks ended_; EndDialog ignores a second end anyway.
void HeadlessWindow::PressEscape() { dialog_->OnCancel(); }

void HeadlessWindow::RequestClose() { dialog_->OnClose(); }

// A message the dialog does not handle, or one sent before Open, gives 0.
std::intptr_t HeadlessWindow::Send(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  std::intptr_t result = 0;
  if (dialog_ != nullptr && dialog_->WindowProc(message, wParam, lParam, &result)) return result;
  return 0;
}

void HeadlessWindow::Post(std::function<void()> action) { queue_.push_back(std::move(action)); }

void HeadlessWindow::SetItemText(int id, const char* text) {
  at(id).text = text ? text : "";
  if (id == kStatusControl) statusHistory_.push_back(at(id).text);
}

void HeadlessWindow::EnableItem(int id, bool on) { at(id).enabled = on; }
void HeadlessWindow::ShowItem(int id, bool on) { at(id).visible = on; }
void HeadlessWindow::SetItemCheck(int id, bool on) { at(id).checked = on; }
bool HeadlessWindow::GetItemCheck(int id) { return at(id).checked; }

void HeadlessWindow::SetProgressRange(int id, int low, int high) {
  // A progress bar keeps 16-bit bounds.
  at(id).low = static_cast<short>(low);
  // The cast keeps 16 bits: a high of 70000 is stored as 4464.
  at(id).high = static_cast<short>(high);
}

void HeadlessWindow::SetProgressPosition(int id, int position) {
  HeadlessControl& c = at(id);
  // The bar shows a position beyond its range at the nearest end, as the common control does.
  c.position = position < c.low ? c.low : position > c.high ? c.high : position;
  positionHistory_.push_back(position);
}

int HeadlessWindow::GetProgressPosition(int id) { return at(id).position; }

void HeadlessWindow::GetProgressRange(int id, int* low, int* high) {
  *low = at(id).low;
  *high = at(id).high;
}

void HeadlessWindow::SetCaption(const char* text) {
  caption_ = text ? text : "";
  captionHistory_.push_back(caption_);
}

void HeadlessWindow::ShowMessage(const char* text) { messages_.push_back(text ? text : ""); }

// The question is recorded before answering; without a scripted answer it counts as No and is
// noted in unexpected_.
bool HeadlessWindow::AskYesNo(const char* text) {
  questions_.push_back(text ? text : "");
  if (questionAnswers_.empty()) {
    unexpected_.push_back(std::string("unanswered question: ") + (text ? text : ""));
    return false;
  }
  bool yes = questionAnswers_.front();
  questionAnswers_.pop_front();
  return yes;
}

void HeadlessWindow::PumpMessages() {
  ++pumps_;
  // Only what waits now: an action that posts again runs at the next drain.
  std::deque<std::function<void()>> waiting;
  waiting.swap(queue_);
  for (auto& action : waiting) action();
}

void HeadlessWindow::EndDialog(int result) {
  // The first end wins; later results are ignored.
  if (ended_) return;
  ended_ = true;
  result_ = result;
}

int HeadlessWindow::ChooseFile(char* path, const char* filter, const char* what) {
  // A filter list is pairs of NUL-ended texts closed by one more NUL; keep it whole for the tests.
  std::string list;
  // Each text is kept with its own NUL, and the loop stops at the empty closing text:
  // "JPEG\0*.jpg\0\0" is stored as "JPEG\0*.jpg\0".
  for (const char* p = filter; p && *p; p += std::strlen(p) + 1) list.append(p).push_back('\0');
  fileFilters_.push_back(list);
  // The filter is recorded even when no answer was scripted.
  if (fileAnswers_.empty()) {
    unexpected_.push_back(std::string("unanswered ") + what);
    return 0;
  }
  Answer answer = fileAnswers_.front();
  fileAnswers_.pop_front();
  if (!answer.chosen) return 0;
  // Paths of 260 characters or more are refused, so the strcpy needs at most 260 bytes in the
  // caller's buffer.
  if (answer.path.size() >= 260) {
    unexpected_.push_back("a file chooser returns at most 259 characters");
    return 0;
  }
  if (path != nullptr) std::strcpy(path, answer.path.c_str());
  return 1;
}

int HeadlessWindow::ChooseOpenFile(char* path, const char* filter) { return ChooseFile(path, filter, "open chooser"); }
int HeadlessWindow::ChooseSaveFile(char* path, const char* filter) { return ChooseFile(path, filter, "save chooser"); }

int HeadlessWindow::ChooseFolder(const char* title, char* path) {
  if (folderAnswers_.empty()) {
    unexpected_.push_back(std::string("unanswered folder chooser: ") + (title ? title : ""));
    return 0;
  }
  Answer answer = folderAnswers_.front();
  folderAnswers_.pop_front();
  if (!answer.chosen) return 0;
  if (answer.path.size() >= 260) {
    unexpected_.push_back("the folder chooser returns at most 259 characters");
    return 0;
  }
  std::strcpy(path, answer.path.c_str());
  return 1;
}

int HeadlessWindow::LoadText(int id, char* buffer, int capacity) {
  if (capacity <= 0) return 0;
  auto found = strings_.find(id);
  std::string text = found == strings_.end() ? std::string() : found->second;
  // Text is cut to capacity - 1 characters and NUL-ended: capacity 5 turns "Hello world" into
  // "Hell" and gives 4; an id missing from the table gives "" and 0.
  if (static_cast<int>(text.size()) >= capacity) text.resize(capacity - 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

}  // namespace pictavo
