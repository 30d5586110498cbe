// qorva_library.cpp: the tool's terminal library interface over the QorvaViaDev library.
#include "QorvaViaDev.h"
#include "terminal/terminal_library.h"

namespace pictavo {

namespace {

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
    return device_.Qv_WriteDataToQorva(link, dataType, block, length, reserved, status, reserved2, timeoutMs,
                                       static_cast<HWND>(window));
  }
  void DisConnect(long link) override { device_.Qv_DisConnect(link); }

 private:
  CQorvaViaDev device_;
};

}  // namespace

std::unique_ptr<TerminalLibrary> MakeQorvaTerminalLibrary(const char* settingsFile) {
  return std::make_unique<QorvaTerminalLibrary>(settingsFile);
}

}  // namespace pictavo
