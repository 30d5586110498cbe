// fake_terminal.h: a terminal library that records every call, fails the calls a test chooses and
// reports block progress through the window handle it is given.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/headless_window.h"
#include "terminal/terminal_library.h"

namespace pictavo {

struct TerminalCall {
  std::string name;            // "dialog", "open", "command", "write", "disconnect"
  long link = 0;
  long code = 0;               // mode, command code or data type
  unsigned long parameter = 0; // command parameter or block length
  unsigned long value = 0;     // *value of a command (the block index of a block command)
  unsigned long timeout = 0;
  std::vector<std::uint8_t> bytes;  // a written block
  bool operator==(const TerminalCall& o) const {
    return name == o.name && link == o.link && code == o.code && parameter == o.parameter && value == o.value &&
           timeout == o.timeout;
  }
};

class FakeTerminal : public TerminalLibrary {
 public:
  struct Shared {
    std::vector<TerminalCall> calls;
    std::set<int> failing;            // numbers (0-based) of calls that answer failure
    std::function<bool(const TerminalCall&)> failWhen;  // or a rule
    std::vector<int> progress = {0, 50, 100};           // percentages sent during each block write
    std::function<void()> duringWrite;                  // runs inside each block write
    long nextLink = 7;
  };

  explicit FakeTerminal(Shared& shared) : s_(shared) {}

  long ShowComPropertyDlgWindow(int mode) override {
    long link = mode == 0 ? s_.nextLink++ : 0;
    return Answer({"dialog", 0, mode, 0, 0, 0, {}}, link);
  }
  long OpenCommPort(long link) override { return Answer({"open", link, 0, 0, 0, 0, {}}, 1); }
  long SendCommandToQorva(long link, long command, unsigned long parameter, unsigned short* status,
                          unsigned long* value, unsigned long timeoutMs) override {
    if (status == nullptr || value == nullptr) return 0;
    return Answer({"command", link, command, parameter, *value, timeoutMs, {}}, 1);
  }
  long WriteDataToQorva(long link, long dataType, void* block, unsigned long length, unsigned long reserved,
                        unsigned short* status, unsigned long* reserved2, unsigned long timeoutMs,
                        WindowHandle window) override {
    if (status == nullptr || reserved != 0 || reserved2 != nullptr) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    TerminalCall call{"write", link, dataType, length, 0, timeoutMs, {bytes, bytes + length}};
    for (int percent : s_.progress) {
      SendToWindow(window, 0x500, static_cast<std::uintptr_t>(percent), 0);
      if (s_.duringWrite) s_.duringWrite();
    }
    return Answer(call, 1);
  }
  void DisConnect(long link) override { s_.calls.push_back({"disconnect", link, 0, 0, 0, 0, {}}); }

 private:
  long Answer(TerminalCall call, long success) {
    int number = static_cast<int>(s_.calls.size());
    bool fail = s_.failing.count(number) > 0 || (s_.failWhen && s_.failWhen(call));
    s_.calls.push_back(std::move(call));
    return fail ? (success == 1 ? 0 : -1) : success;
  }
  Shared& s_;
};

}  // namespace pictavo
