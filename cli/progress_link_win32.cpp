// progress_link_win32.cpp: a message-only window that receives the library's progress messages.
#include <windows.h>

#include "QorvaViaDev.h"
#include "cli/progress_link.h"

namespace pictavo::cli {

namespace {

const char kClassName[] = "PictavoCliProgress";

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == QORVAVIA_PROGRESS_MESSAGE) {
    // The link pointer is stored in GWLP_USERDATA only after the window exists; messages arriving
    // before that find 0 and are dropped.
    auto* link = reinterpret_cast<ProgressLink*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (link != nullptr) link->Deliver(static_cast<int>(wParam));
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ProgressLink::ProgressLink(std::function<void(int)> onPercent) : onPercent_(std::move(onPercent)) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ProgressProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);  // fails harmlessly when already registered
  // HWND_MESSAGE makes a window that is never shown and only receives messages; if creation fails,
  // handle_ stays null and the seat gets no progress.
  HWND window = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (window != nullptr) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  handle_ = window;
}

ProgressLink::~ProgressLink() {
  // Destroys the window only if one was made; the registered class stays for later links.
  if (handle_ != nullptr) DestroyWindow(static_cast<HWND>(handle_));
}

}  // namespace pictavo::cli
