// system_error_win32.cpp: the system's own words for a Win32 or Winsock error number.
#include <windows.h>

#include <string>

#include "transport.h"

namespace qorva {

std::string SystemErrorText(int code) {
  char text[512] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) text[--n] = '\0';
  std::string result = n > 0 ? std::string(text, n) : std::string("system error");
  return result + " (error " + std::to_string(code) + ")";
}

}  // namespace qorva
