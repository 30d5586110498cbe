// terminal_library.h: the terminal library's calls as the tool uses them, behind an interface,
// so the upload runs against the real library or a recording fake.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window.h"

namespace pictavo {

// What a terminal says it holds (the content query): per payload, by its block command.
struct TerminalHeld {
  long blockCommand = 0;
  bool held = false;
  std::uint32_t length = 0;
  std::uint32_t crc = 0;
};
struct TerminalContent {
  std::uint32_t lastCommittedUpdate = 0;
  std::vector<TerminalHeld> payloads;
};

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
  // Identity and read-back (the production station). 1: done; 3: the terminal does not know them
  // (no id in its greeting's answer, the query an unknown command); 0: failed. A library without them
  // gives 0.
  virtual long GetTerminalId(long /*link*/, std::string& /*id*/) { return 0; }
  virtual long QueryTerminalContent(long /*link*/, TerminalContent& /*content*/, unsigned long /*timeoutMs*/) {
    return 0;
  }
};

// The real library (QorvaViaDev), constructed with the settings file name.
std::unique_ptr<TerminalLibrary> MakeQorvaTerminalLibrary(const char* settingsFile);

}  // namespace pictavo
