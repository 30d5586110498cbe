// progress_link_posix.cpp: the library's process-wide progress hook, handed this link as the "window".
// Several links may live at once (the station runs a target per thread): the hook stays set while any
// of them does.
#include <mutex>

#include "QorvaViaDev.h"
#include "cli/progress_link.h"

namespace pictavo::cli {

namespace {
std::mutex g_linksLock;
int g_links = 0;

long Hook(HWND window, unsigned int message, unsigned long wParam, long) {
  if (window != nullptr && message == QORVAVIA_PROGRESS_MESSAGE) {
    reinterpret_cast<ProgressLink*>(window)->Deliver(static_cast<int>(wParam));
  }
  return 1;
}
}  // namespace

ProgressLink::ProgressLink(std::function<void(int)> onPercent) : onPercent_(std::move(onPercent)) {
  std::lock_guard<std::mutex> guard(g_linksLock);
  if (g_links++ == 0) QorvaSetProgressHook(Hook);
  handle_ = this;
}

ProgressLink::~ProgressLink() {
  std::lock_guard<std::mutex> guard(g_linksLock);
  if (--g_links == 0) QorvaSetProgressHook(nullptr);
}

}  // namespace pictavo::cli
