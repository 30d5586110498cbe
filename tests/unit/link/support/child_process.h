// child_process.h: a program the tests start, read from and stop (POSIX).
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace linktest {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // stops the child if it still runs

  // Starts argv[0] (a path, or a name found on PATH) with its standard output on a pipe.
  bool Start(const std::vector<std::string>& argv);
  // Gives the next line of standard output, or false when none comes within timeoutMs.
  bool ReadLine(std::string& line, int timeoutMs);
  // Waits for the exit; gives the exit status, or -1 when it did not end within timeoutMs.
  int Wait(int timeoutMs);
  void Stop();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

// Gives the full path of a program on PATH, or "" when there is none.
std::string FindProgram(const std::string& name);

}  // namespace linktest
