// progress_win32.cpp: progress as a sent window message, so the window handles it before the call goes on.
#include <windows.h>

#include "progress.h"

namespace qorva {

void DeliverProgress(HWND window, int percent) {
  if (window != nullptr && IsWindow(window)) {
    SendMessageA(window, QORVAVIA_PROGRESS_MESSAGE, static_cast<WPARAM>(percent), 0);
  }
}

}  // namespace qorva
