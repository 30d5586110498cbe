// dialog_base.h: a modal dialog's behaviour: start-up, OK/Cancel, data exchange, message hooks.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace pictavo {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Moves check marks and control bindings between the window and the dialog's members.
class DataExchange {
 public:
  DataExchange(Window& window, bool saveAndValidate) : window_(window), save_(saveAndValidate) {}
  bool saving() const { return save_; }

  // Ticked is 1, unticked 0.
  void CheckBox(int id, std::int32_t& state);
  // Binds a control number to a member that names it (made once, kept afterwards).
  void Control(int id, int& binding);

 private:
  Window& window_;
  bool save_;
};

class DialogBase {
 public:
  explicit DialogBase(int templateId) : templateId_(templateId) {}
  virtual ~DialogBase() = default;
  DialogBase(const DialogBase&) = delete;
  DialogBase& operator=(const DialogBase&) = delete;

  int templateId() const { return templateId_; }

  // Runs the dialog until it ends; gives its result (-1 when the window could not be made).
  // Defined by the Win32 framework.
  int DoModal();

  // Set by the platform when the window exists, cleared when it is gone.
  void Attach(Window* window) { window_ = window; }
  Window& window() { return *window_; }
  bool attached() const { return window_ != nullptr; }

  // true: save the controls into the members; false: show the members in the controls.
  int UpdateData(bool saveAndValidate);

  // Overridables, with the behaviour of a plain modal dialog.
  virtual bool OnInitDialog();  // first exchange (show members); true puts focus on the first tab stop
  virtual void OnOK();          // exchange (save), then end with kIdOk
  virtual void OnCancel();      // end with kIdCancel
  virtual void OnClose();       // the close request: Cancel
  virtual void DoDataExchange(DataExchange&) {}
  // A command of a control; false when nobody handled it.
  virtual bool OnCommand(int /*id*/, int /*code*/) { return false; }
  // Painting; false lets the platform paint as usual.
  virtual bool OnPaint() { return false; }
  virtual IconHandle OnQueryDragIcon() { return nullptr; }
  // The dialog's own window procedure, offered every message first; true when it handled it.
  virtual bool WindowProc(unsigned /*message*/, std::uintptr_t /*wParam*/, std::intptr_t /*lParam*/,
                          std::intptr_t* /*result*/) {
    return false;
  }

 private:
  int templateId_;
  Window* window_ = nullptr;
};

}  // namespace pictavo
