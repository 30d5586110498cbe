// Starting the program under test, waiting for it to end, clean-up.
#include <vector>

#include "driver_internal.h"
#include "uidriver.h"

namespace uidriver {

int Driver::Start(const std::string& commandLine, const std::string& workDir, Process* out) {
  *out = Process{};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');  // CreateProcessA may write into the command line
  // The program gets NUL as its standard handles: under Wine it would otherwise hold our output
  // open, and a script reading it with $(...) would wait for the program to end.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) return Fail("cannot open NUL for the standard handles of " + commandLine);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  // Only NUL may be inherited: our own standard handles (a script's pipe) would stay open in the
  // program for its whole life.
  const DWORD stdIds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  DWORD stdFlags[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    HANDLE own = GetStdHandle(stdIds[i]);
    if (own && own != INVALID_HANDLE_VALUE && GetHandleInformation(own, &stdFlags[i])) {
      SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
    }
  }
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      workDir.empty() ? nullptr : workDir.c_str(), &startup, &info);
  const DWORD error = GetLastError();
  for (int i = 0; i < 3; ++i) {
    HANDLE own = GetStdHandle(stdIds[i]);
    if (own && own != INVALID_HANDLE_VALUE) SetHandleInformation(own, HANDLE_FLAG_INHERIT, stdFlags[i] & HANDLE_FLAG_INHERIT);
  }
  CloseHandle(nul);
  if (!started) {
    return Fail("cannot start " + commandLine + (workDir.empty() ? "" : " in " + workDir) + ": error " +
                std::to_string(error));
  }
  CloseHandle(info.hThread);
  out->handle = info.hProcess;
  out->id = info.dwProcessId;
  return 1;
}

int Driver::WaitForExit(const Process& process, DWORD* exitCode) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Pump while waiting: a click still pending in the ending program replies here.
    const DWORD elapsed = GetTickCount() - start;
    const DWORD left = elapsed >= timeoutMs_ ? 0 : timeoutMs_ - elapsed;
    const DWORD result = MsgWaitForMultipleObjects(1, &process.handle, FALSE, left, QS_ALLINPUT);
    if (result == WAIT_OBJECT_0) break;
    if (result == WAIT_OBJECT_0 + 1) {
      Pump(0);
      continue;
    }
    if (result == WAIT_TIMEOUT) {
      return Fail("timed out after " + std::to_string(timeoutMs_) + " ms waiting for process " +
                  std::to_string(process.id) + " to end");
    }
    return Fail("cannot wait for process " + std::to_string(process.id) + ": error " +
                std::to_string(GetLastError()));
  }
  if (!GetExitCodeProcess(process.handle, exitCode)) {
    return Fail("cannot read the exit code of process " + std::to_string(process.id));
  }
  return 1;
}

int Driver::IsRunning(const Process& process) const {
  return process.handle && WaitForSingleObject(process.handle, 0) == WAIT_TIMEOUT ? 1 : 0;
}

void Driver::Close(Process* process) {
  if (!process->handle) return;
  if (IsRunning(*process)) {
    TerminateProcess(process->handle, 99);
    WaitForSingleObject(process->handle, timeoutMs_);
  }
  CloseHandle(process->handle);
  *process = Process{};
}

}  // namespace uidriver
