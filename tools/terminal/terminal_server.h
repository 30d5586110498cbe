// terminal_server.h: runs the terminal over TCP (each connection on a thread of its own) or over one
// serial device, until stopped.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "shared_terminal.h"
#include "tcp_listener.h"
#include "terminal_options.h"
#include "transport.h"

namespace terminal {

class TerminalServer {
 public:
  explicit TerminalServer(const TerminalOptions& options);
  ~TerminalServer();

  // Opens the output folder and starts listening (TCP) or opens the device (serial). Gives 1, or 0 and why.
  int Start(std::string& why);

  // The TCP port listened on (after Start).
  std::uint16_t port() const { return listener_.port(); }

  // Serves until Stop, or with --once until the first connection (or serial session) ends. Every
  // connection has ended when it returns.
  void Run();

  // Safe from any thread and from a signal handler.
  void Stop() { stop_ = true; }

  TerminalStats stats() const;

 private:
  struct Worker {
    std::thread thread;
    std::uint64_t number = 0;
    std::uint64_t startMs = 0;
    std::shared_ptr<std::atomic<bool>> done;
    std::shared_ptr<std::atomic<bool>> evict;
  };
  void RunSerial();
  void RunTcp();
  void Admit(std::unique_ptr<qorva::Transport> connection);
  bool MakeRoom();
  void JoinFinished(bool all);

  TerminalOptions options_;
  SharedTerminal shared_;
  qorva::TcpListener listener_;
  std::unique_ptr<qorva::Transport> device_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> firstEnded_{false};
  std::list<Worker> workers_;  // touched only by the thread in Run
  std::uint64_t connections_ = 0;
  std::uint32_t refusedAtLimit_ = 0;
};

}  // namespace terminal
