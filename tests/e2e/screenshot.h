// screenshot.h: pictures of the tool's windows for the user guide, taken by the scenarios themselves.
#pragma once
#include <windows.h>

#include <string>

namespace e2e {

// When PICTAVO_E2E_SCREENSHOTS names a folder (a Windows path), saves what the screen shows of
// `window` and of the other visible windows of its process (choosers, message boxes) as NAME.bmp
// there. Without it, does nothing. Returns 1 when saved or not asked for; 0 with `why` set otherwise.
int SaveScreenshot(const std::string& name, HWND window, std::string* why);

}  // namespace e2e
