// screenshot.cpp: copies a screen area from the display into a 24-bit BMP file.
#include "screenshot.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace e2e {
namespace {

// The process whose windows are gathered, and the rectangle grown to cover them, passed to
// EnumWindows through its LPARAM.
struct ProcessWindows {
  DWORD process;
  RECT area;
};

// Grows the area by every visible top-level window of the process, so an open chooser or message
// box shows in the picture beside the main window.
BOOL CALLBACK AddWindow(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<ProcessWindows*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  RECT r;
  // Windows of other processes and hidden windows are left out, and so is a window whose rectangle
  // cannot be read.
  if (process == found->process && IsWindowVisible(window) && GetWindowRect(window, &r)) {
    UnionRect(&found->area, &found->area, &r);
  }
  // TRUE keeps EnumWindows going over the remaining top-level windows.
  return TRUE;
}

// Adds the last Windows error code to the reason and returns 0, so callers can end with return
// Fail(...).
int Fail(std::string* why, const std::string& text) {
  *why = text + " (error " + std::to_string(GetLastError()) + ")";
  return 0;
}

}  // namespace

int SaveScreenshot(const std::string& name, HWND window, std::string* why) {
  const char* folder = std::getenv("PICTAVO_E2E_SCREENSHOTS");
  // No folder, or an empty name, means pictures were not asked for, which counts as success.
  if (folder == nullptr || *folder == '\0') return 1;
  ProcessWindows found{};
  GetWindowThreadProcessId(window, &found.process);
  // The main window's rectangle starts the union, so it is always inside the picture.
  if (!GetWindowRect(window, &found.area)) return Fail(why, "no such window");
  EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&found));
  // Let the windows finish painting what the last command changed.
  DWORD_PTR ignored = 0;
  // WM_NULL returns only after the window's thread has handled the messages queued before it,
  // within 5 seconds, or at once if that thread is hung; the pause then leaves time for painting.
  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  Sleep(300);

  const int margin = 16;
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT area{found.area.left - margin, found.area.top - margin, found.area.right + margin,
            found.area.bottom + margin};
  // Clipped to the primary screen: a window at x = -10 gives a left edge of -26, which becomes 0.
  IntersectRect(&area, &area, &screen);
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return Fail(why, "the window is off the screen");

  HDC screenDc = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screenDc);
  HBITMAP bitmap = CreateCompatibleBitmap(screenDc, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BOOL copied = BitBlt(memory, 0, 0, width, height, screenDc, area.left, area.top, SRCCOPY);
  // The bitmap is taken back out of the memory DC before GetDIBits, which needs it not to be
  // selected into one.
  SelectObject(memory, old);

  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;  // bottom-up, as BMP files store rows
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  // Rows are padded to a multiple of 4 bytes: width 101 gives 303 bytes, rounded up to 304.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<std::size_t>(stride) * height);
  int rows = copied ? GetDIBits(memory, bitmap, 0, height, pixels.data(),
                                reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS)
                    : 0;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screenDc);
  // GetDIBits returns the number of rows it copied; anything short of the height, or a failed
  // copy, is an error.
  if (rows != height) return Fail(why, "the screen could not be read");

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // The 14-byte file header plus the 40-byte info header put the pixels at byte 54.
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::string path = std::string(folder) + "\\" + name + ".bmp";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  // A file that failed to open leaves the stream failed, so this check covers that as well as a
  // short write.
  if (!out.good()) return Fail(why, "cannot write " + path);
  return 1;
}

}  // namespace e2e
