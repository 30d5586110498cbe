// progress.h: hands a block's progress to the caller's window (a sent message, or the hook off Windows).
#pragma once
#include "QorvaViaDev.h"

namespace qorva {

void DeliverProgress(HWND window, int percent);

}  // namespace qorva
