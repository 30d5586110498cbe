// child_process.cpp: posix_spawn with a pipe for standard output, polling reads, timed waits.
#include "child_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The POSIX process environment, handed to the child unchanged.
extern char** environ;

namespace linktest {

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::vector<std::string>& argv) {
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action below gives the child its own
  // copy of the write end as descriptor 1, and that copy is not close-on-exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawnp searches PATH when args[0] has no slash. The args pointers point into argv's
  // strings, which outlive the call.
  int rc = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  // The parent then drops its write end, so once the child exits, read sees end of file instead of
  // waiting forever.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    pid_ = -1;
    return false;
  }
  out_ = fds[0];
  return true;
}

// Lines already in pending_ are served before any new read. One read of up to 512 bytes may hold
// several lines or part of one. A last line without a newline is never returned, and end of file
// or a read error gives false.
bool ChildProcess::ReadLine(std::string& line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto newline = pending_.find('\n');
    if (newline != std::string::npos) {
      line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    // poll waits only for the time left until the deadline, so a trickle of partial lines cannot
    // stretch the wait past timeoutMs.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[512];
    ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

// Polls waitpid with WNOHANG every 10 ms until the deadline. After the exit, pid_ is -1 and the
// pipe is closed, so a second Wait gives -1. A death by signal gives 128 plus the signal, e.g.
// SIGKILL (9) gives 137.
int ChildProcess::Wait(int timeoutMs) {
  if (pid_ < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      if (out_ >= 0) ::close(out_);
      out_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // Wait clears pid_ when the child has gone, so pid_ > 0 here means it outlived the two seconds
    // after SIGTERM.
    if (Wait(2000) < 0 && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait(2000);
    }
  }
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With PATH unset, the search falls back to /usr/bin:/bin.
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // Using <= lets an empty last entry be tried. For "a:", the second pass has start 2 equal to the
  // size, gives dir "", and searches ".".
  while (start <= dirs.size()) {
    std::size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty PATH entry, such as a leading colon or "::", means the current directory.
    std::string full = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(full.c_str(), X_OK) == 0) return full;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return "";
}

}  // namespace linktest
