// progress_link_posix.cpp: the library's process-wide progress hook, handed this link as the "window".
#include "QorvaViaDev.h"
#include "cli/progress_link.h"

namespace pictavo::cli {

namespace {
long Hook(HWND window, unsigned int message, unsigned long wParam, long) {
  if (window != nullptr && message == QORVAVIA_PROGRESS_MESSAGE) {
    reinterpret_cast<ProgressLink*>(window)->Deliver(static_cast<int>(wParam));
  }
  return 1;
}
}  // namespace

ProgressLink::ProgressLink(std::function<void(int)> onPercent) : onPercent_(std::move(onPercent)) {
  QorvaSetProgressHook(Hook);
  handle_ = this;
}

ProgressLink::~ProgressLink() { QorvaSetProgressHook(nullptr); }

}  // namespace pictavo::cli
