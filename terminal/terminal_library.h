// terminal_library.h: the terminal library's calls as the tool uses them, behind an interface,
// so the upload runs against the real library or a recording fake.
#pragma once
#include <memory>

#include "platform/window.h"

namespace pictavo {

class TerminalLibrary {
 public:
  virtual ~TerminalLibrary() = default;
  // The library's communication settings window with mode 1; with mode 0 the link number.
  // The tool passes eight null pointers after the mode.
  virtual long ShowComPropertyDlgWindow(int mode) = 0;
  virtual long OpenCommPort(long link) = 0;
  virtual long SendCommandToQorva(long link, long command, unsigned long parameter, unsigned short* status,
                                  unsigned long* value, unsigned long timeoutMs) = 0;
  virtual long WriteDataToQorva(long link, long dataType, void* block, unsigned long length, unsigned long reserved,
                                unsigned short* status, unsigned long* reserved2, unsigned long timeoutMs,
                                WindowHandle window) = 0;
  virtual void DisConnect(long link) = 0;
};

// The real library (QorvaViaDev), constructed with the settings file name.
std::unique_ptr<TerminalLibrary> MakeQorvaTerminalLibrary(const char* settingsFile);

}  // namespace pictavo
