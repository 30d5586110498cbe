// terminal_server.cpp: the accept loop (a thread per connection, up to a limit) and the serial loop.
#include "terminal_server.h"

#include <chrono>
#include <exception>
#include <system_error>

#include "connection.h"
#include "clock.h"
#include "terminal_log.h"

namespace terminal {

TerminalServer::TerminalServer(const TerminalOptions& options)
    : options_(options), shared_(options.faults, std::uint64_t{options.maxMemoryMiB} << 20) {
  SetLogQuiet(options.quiet);
  shared_.inflate = options.inflate;
}

TerminalServer::~TerminalServer() {
  stop_ = true;
  JoinFinished(true);
}

int TerminalServer::Start(std::string& why) {
  if (!shared_.store.Open(options_.outDir, why)) return 0;
  shared_.legacy = options_.legacy;
  if (options_.alterCommit) shared_.update.AlterNextCommit();
  if (options_.damageLeftOver) shared_.update.DamageNextLeftOver();
  if (!options_.serialDevice.empty()) {
    device_ = qorva::OpenSerial(options_.serialDevice.c_str(), options_.baud, why);
    shared_.terminalId = TerminalId(options_, 0);
    return device_ ? 1 : 0;
  }
  if (!listener_.Listen(options_.host.c_str(), options_.port, why)) return 0;
  // Named once the port is known: with --port 0 the system picks it.
  shared_.terminalId = TerminalId(options_, port());
  return 1;
}

TerminalStats TerminalServer::stats() const {
  TerminalStats s = shared_.stats.Snapshot();
  s.peakMemoryBytes = shared_.memory.peak();
  return s;
}

void TerminalServer::Run() {
  if (options_.serialDevice.empty()) {
    RunTcp();
  } else {
    RunSerial();
  }
}

void TerminalServer::RunSerial() {
  while (!stop_) {
    if (!device_) {
      std::string why;
      device_ = qorva::OpenSerial(options_.serialDevice.c_str(), options_.baud, why);
      if (!device_) {
        LogError(why);
        if (options_.once) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        continue;
      }
    }
    Connection connection(*device_, options_.serialDevice, ++connections_, shared_, options_, stop_, nullptr, true);
    bool byGoodbye = connection.Serve();
    if (!byGoodbye) device_.reset();  // the device failed: open it again
    if (options_.once) return;
  }
}

void TerminalServer::RunTcp() {
  while (!stop_ && !(options_.once && firstEnded_)) {
    std::string why;
    std::unique_ptr<qorva::Transport> connection = listener_.Accept(100, why);
    JoinFinished(false);
    if (connection) {
      Admit(std::move(connection));
    } else if (!why.empty()) {
      LogError(why);
    }
  }
  // --once: the first connection has ended; the others end with the terminal.
  stop_ = true;
  JoinFinished(true);
}

// At the limit, the connection open longest without the update makes room, once it is older than the
// greeting deadline: so clients that trickle just enough to stay cannot shut out every newcomer, while
// a burst of new connections cannot push each other (or an update under way) out.
bool TerminalServer::MakeRoom() {
  const std::uint64_t now = qorva::NowMs();
  for (Worker& w : workers_) {
    if (*w.done || *w.evict || shared_.update.Holds(w.number)) continue;
    if (now < w.startMs + options_.greetingTimeoutMs) return false;  // later ones are younger still
    *w.evict = true;
    LogError("connection limit reached: " + std::to_string(options_.maxConnections) +
             " connections open, closing connection " + std::to_string(w.number) +
             ", the one open longest without an update, to make room");
    return true;
  }
  return false;
}

void TerminalServer::Admit(std::unique_ptr<qorva::Transport> connection) {
  std::size_t open = 0;
  for (const Worker& w : workers_) open += *w.evict ? 0 : 1;
  if (open >= options_.maxConnections && !MakeRoom()) {
    if (refusedAtLimit_++ == 0) {
      LogError("connection limit reached: " + std::to_string(options_.maxConnections) +
               " connections open, closing new ones until one ends");
    }
    shared_.stats.Count(&TerminalStats::connectionsRefused);
    connection->Close();
    return;
  }
  if (refusedAtLimit_ > 0) {
    LogError("below the connection limit again; " + std::to_string(refusedAtLimit_) + " connections were closed");
    refusedAtLimit_ = 0;
  }
  const std::uint64_t number = ++connections_;
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto evict = std::make_shared<std::atomic<bool>>(false);
  // The thread owns its transport; the worker list owns the thread.
  std::shared_ptr<qorva::Transport> link(std::move(connection));
  try {
    std::thread thread([this, link, number, done, evict] {
      try {
        Connection served(*link, "a client (connection " + std::to_string(number) + ")", number, shared_, options_,
                          stop_, evict.get(), false);
        served.Serve();
      } catch (const std::exception& e) {
        LogError("connection " + std::to_string(number) + ": " + e.what());
      }
      link->Close();
      if (number == 1) firstEnded_ = true;
      *done = true;
    });
    workers_.push_back(Worker{std::move(thread), number, qorva::NowMs(), done, evict});
  } catch (const std::system_error& e) {
    LogError("no thread for a new connection: " + std::string(e.what()));
    link->Close();
  }
}

void TerminalServer::JoinFinished(bool all) {
  for (auto w = workers_.begin(); w != workers_.end();) {
    if (all || *w->done) {
      if (w->thread.joinable()) w->thread.join();
      w = workers_.erase(w);
    } else {
      ++w;
    }
  }
}

}  // namespace terminal
