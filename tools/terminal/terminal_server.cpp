// terminal_server.cpp: the serving loop: rate-limited reads and writes around the session.
#include "terminal_server.h"

#include <chrono>
#include <exception>
#include <thread>

#include "rate_limiter.h"
#include "terminal_log.h"

namespace terminal {
namespace {

std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

TerminalServer::TerminalServer(const TerminalOptions& options)
    : options_(options), session_(store_, options.faults) {
  SetLogQuiet(options.quiet);
}

int TerminalServer::Start(std::string& why) {
  if (!store_.Open(options_.outDir, why)) return 0;
  if (!options_.serialDevice.empty()) {
    device_ = qorva::OpenSerial(options_.serialDevice.c_str(), options_.baud, why);
    return device_ ? 1 : 0;
  }
  return listener_.Listen(options_.host.c_str(), options_.port, why);
}

void TerminalServer::Run() {
  if (!options_.serialDevice.empty()) {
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
      bool byGoodbye = Serve(*device_, options_.serialDevice);
      if (!byGoodbye) device_.reset();  // the device failed: open it again
      if (options_.once) return;
    }
    return;
  }
  while (!stop_) {
    std::string why;
    std::unique_ptr<qorva::Transport> connection = listener_.Accept(200, why);
    if (!connection) {
      if (!why.empty()) LogError(why);
      continue;
    }
    Serve(*connection, "a client");
    connection->Close();
    if (options_.once) return;
  }
}

int TerminalServer::SendLimited(qorva::Transport& link, const std::vector<std::uint8_t>& bytes, RateLimiter& limiter) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (stop_) return 0;
    std::size_t n = limiter.Take(bytes.size() - at, 100);
    if (n == 0) continue;
    if (!link.Write(bytes.data() + at, n, 10000)) return 0;
    at += n;
  }
  return 1;
}

bool TerminalServer::Serve(qorva::Transport& link, const std::string& peer) {
  RateLimiter in(options_.rateBytesPerSecond);
  RateLimiter out(options_.rateBytesPerSecond);
  std::vector<std::uint8_t> buffer(65536);
  std::vector<std::uint8_t> answer;
  std::string why = "the terminal stopped";
  bool byGoodbye = false;
  session_.OnConnect(peer);
  while (!stop_) {
    std::size_t allowed = in.Take(buffer.size(), 100);
    if (allowed == 0) continue;
    long n = link.Read(buffer.data(), allowed, 100);
    if (n < 0) {
      why = link.LastError();
      break;
    }
    in.Return(allowed - static_cast<std::size_t>(n));
    const std::uint64_t now = NowMs();
    if (n == 0) {
      if (session_.OnIdle(now, options_.idleTimeoutMs) == TerminalSession::kDropConnection) {
        why = "nothing arrived for " + std::to_string(options_.idleTimeoutMs) + " ms";
        break;
      }
      continue;
    }
    answer.clear();
    TerminalSession::Outcome outcome;
    try {
      outcome = session_.OnBytes(buffer.data(), static_cast<std::size_t>(n), answer, now);
    } catch (const std::exception& e) {
      // Out of memory for a block or a commit: this connection ends, the content stays as it was.
      LogError(std::string("handling received data: ") + e.what());
      why = "an internal failure";
      break;
    }
    if (!answer.empty() && !SendLimited(link, answer, out)) {
      why = link.LastError();
      break;
    }
    if (outcome == TerminalSession::kDropConnection) {
      why = "dropped on request";
      break;
    }
    if (session_.TakeSessionEnded() && !options_.serialDevice.empty() && options_.once) {
      why = "the session ended";
      byGoodbye = true;
      break;
    }
  }
  session_.OnDisconnect(why);
  return byGoodbye;
}

}  // namespace terminal
