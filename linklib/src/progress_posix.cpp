// progress_posix.cpp: progress through a process-wide hook where there are no window messages.
#include <atomic>

#include "progress.h"

namespace {
std::atomic<QorvaProgressHook> g_hook{nullptr};
}  // namespace

void QorvaSetProgressHook(QorvaProgressHook hook) { g_hook = hook; }

namespace qorva {

void DeliverProgress(HWND window, int percent) {
  QorvaProgressHook hook = g_hook.load();
  if (hook != nullptr) hook(window, QORVAVIA_PROGRESS_MESSAGE, static_cast<unsigned long>(percent), 0);
}

}  // namespace qorva
