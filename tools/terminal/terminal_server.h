// terminal_server.h: runs a terminal session over TCP connections or a serial device until stopped.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "content_store.h"
#include "tcp_listener.h"
#include "terminal_options.h"
#include "terminal_session.h"
#include "transport.h"

namespace terminal {

class TerminalServer {
 public:
  explicit TerminalServer(const TerminalOptions& options);

  // Opens the output folder and starts listening (TCP) or opens the device (serial). Gives 1, or 0 and why.
  int Start(std::string& why);

  // The TCP port listened on (after Start).
  std::uint16_t port() const { return listener_.port(); }

  // Serves until Stop, or with --once until the first connection (or serial session) ends.
  void Run();

  // Safe from any thread and from a signal handler.
  void Stop() { stop_ = true; }

  // Read after Run returned.
  TerminalSession::Stats stats() const { return session_.stats(); }

 private:
  // Gives true when the session ended by the library saying goodbye.
  bool Serve(qorva::Transport& link, const std::string& peer);
  int SendLimited(qorva::Transport& link, const std::vector<std::uint8_t>& bytes, class RateLimiter& limiter);

  TerminalOptions options_;
  ContentStore store_;
  TerminalSession session_;
  qorva::TcpListener listener_;
  std::unique_ptr<qorva::Transport> device_;
  std::atomic<bool> stop_{false};
};

}  // namespace terminal
