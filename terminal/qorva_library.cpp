// qorva_library.cpp: the tool's terminal library interface over the QorvaViaDev library.
#include "QorvaViaDev.h"
#include "terminal/terminal_library.h"

namespace pictavo {

namespace {

// Forwards each TerminalLibrary call to one CQorvaViaDev object built from the settings file name,
// converting only pointers and result types. Being in an anonymous namespace, it is reached only
// through MakeQorvaTerminalLibrary.
class QorvaTerminalLibrary : public TerminalLibrary {
 public:
  explicit QorvaTerminalLibrary(const char* settingsFile) : device_(settingsFile) {}

  long ShowComPropertyDlgWindow(int mode) override {
    return device_.Qorva_ShowComPropertyDlgWindow(mode, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr);
  }
  long OpenCommPort(long link) override { return device_.Qorva_OpenCommPort(link); }
  long SendCommandToQorva(long link, long command, unsigned long parameter, unsigned short* status,
                          unsigned long* value, unsigned long timeoutMs) override {
    return device_.Qv_SendCommandToQorva(link, command, parameter, status, value, timeoutMs);
  }
  long WriteDataToQorva(long link, long dataType, void* block, unsigned long length, unsigned long reserved,
                        unsigned short* status, unsigned long* reserved2, unsigned long timeoutMs,
                        WindowHandle window) override {
    // The opaque WindowHandle, which Win32Window::Handle fills from its HWND, is cast back here
    // for the library.
    return device_.Qv_WriteDataToQorva(link, dataType, block, length, reserved, status, reserved2, timeoutMs,
                                       static_cast<HWND>(window));
  }
  void DisConnect(long link) override { device_.Qv_DisConnect(link); }
  long GetTerminalId(long link, std::string& id) override {
    char buffer[256];
    // The id is copied out only on result 1; any other result leaves id empty, so a caller never
    // sees an earlier value.
    long result = device_.Qv_GetTerminalId(link, buffer, sizeof buffer);
    id = result == 1 ? buffer : "";
    return result;
  }
  long QueryTerminalContent(long link, TerminalContent& content, unsigned long timeoutMs) override {
    QvTerminalContent answer;
    long result = device_.Qv_QueryTerminalContent(link, &answer, timeoutMs);
    // Content is reset before the result is checked, so a failed or unknown query returns an empty
    // payload list rather than whatever the caller passed in.
    content = TerminalContent();
    if (result != 1) return result;
    content.lastCommittedUpdate = static_cast<std::uint32_t>(answer.lastCommittedUpdate);
    // At most 16 entries are copied even when payloadCount says more; held becomes true for any
    // nonzero value, and length and crc are narrowed to 32 bits.
    for (long i = 0; i < answer.payloadCount && i < 16; ++i) {
      const QvHeldPayload& p = answer.payloads[i];
      content.payloads.push_back({p.blockCommand, p.held != 0, static_cast<std::uint32_t>(p.length),
                                  static_cast<std::uint32_t>(p.crc32)});
    }
    return 1;
  }

 private:
  CQorvaViaDev device_;
};

}  // namespace

std::unique_ptr<TerminalLibrary> MakeQorvaTerminalLibrary(const char* settingsFile) {
  return std::make_unique<QorvaTerminalLibrary>(settingsFile);
}

}  // namespace pictavo
