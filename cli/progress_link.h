// progress_link.h: brings the terminal library's block progress (message 0x500 with the block's
// percentage) to a callback: through the library's hook on POSIX, a message-only window on Windows.
#pragma once
#include <functional>

#include "platform/window.h"

namespace pictavo::cli {

class ProgressLink {
 public:
  explicit ProgressLink(std::function<void(int percent)> onPercent);
  ~ProgressLink();
  ProgressLink(const ProgressLink&) = delete;
  ProgressLink& operator=(const ProgressLink&) = delete;

  // The handle to give the library's block writes; null when progress cannot be had.
  WindowHandle handle() const { return handle_; }
  void Deliver(int percent) { onPercent_(percent); }

 private:
  std::function<void(int)> onPercent_;
  WindowHandle handle_ = nullptr;
};

}  // namespace pictavo::cli
