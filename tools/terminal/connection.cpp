// connection.cpp: the read loop of one link: rate-limited reads and writes around its session, and the
// limits that keep one client from holding the terminal.
#include "connection.h"

#include <algorithm>
#include <exception>

#include "rate_limiter.h"
#include "clock.h"
#include "terminal_log.h"

namespace terminal {
namespace {

constexpr std::size_t kSendPiece = 16384;

// A line held to --rate cannot carry more than that: the floor stays well below it.
std::uint32_t FloorRate(const TerminalOptions& o) {
  if (o.rateBytesPerSecond == 0) return o.minRateBytesPerSecond;
  return std::min(o.minRateBytesPerSecond, o.rateBytesPerSecond / 4);
}

}  // namespace

Connection::Connection(qorva::Transport& link, std::string peer, std::uint64_t number, SharedTerminal& shared,
                       const TerminalOptions& options, const std::atomic<bool>& stop,
                       const std::atomic<bool>* evict, bool serial)
    : link_(link),
      peer_(std::move(peer)),
      number_(number),
      shared_(shared),
      options_(options),
      stop_(stop),
      evict_(evict),
      serial_(serial),
      session_(shared, number),
      floor_(serial ? 0 : FloorRate(options), options.minRateWindowMs) {}

// Each answer must be gone within the send time-out: a client that does not read is dropped rather
// than holding this connection's thread (and an update it may hold) for ever.
int Connection::Send(const std::vector<std::uint8_t>& bytes, RateLimiter& limiter, std::string& why) {
  const std::uint64_t deadline = qorva::NowMs() + options_.sendTimeoutMs;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::uint64_t now = qorva::NowMs();
    if (stop_) {
      why = "the terminal stopped";
      return 0;
    }
    if (now >= deadline) {
      why = "the client took no answer for " + std::to_string(options_.sendTimeoutMs) + " ms";
      sendLate_ = true;
      return 0;
    }
    std::size_t n = limiter.Take(std::min(bytes.size() - at, kSendPiece), 100);
    if (n == 0) continue;
    if (!link_.Write(bytes.data() + at, n, static_cast<std::uint32_t>(deadline - now))) {
      sendLate_ = qorva::NowMs() >= deadline;
      why = sendLate_ ? "the client took no answer for " + std::to_string(options_.sendTimeoutMs) + " ms"
                      : link_.LastError();
      return 0;
    }
    at += n;
  }
  return 1;
}

std::string Connection::CheckLimits(std::uint64_t now) {
  if (!serial_ && !session_.greeted() && now >= connectedMs_ + options_.greetingTimeoutMs) {
    return "no greeting within " + std::to_string(options_.greetingTimeoutMs) + " ms";
  }
  if (now >= lastByteMs_ + options_.idleTimeoutMs) {
    const std::string why = "nothing arrived for " + std::to_string(options_.idleTimeoutMs) + " ms";
    if (!serial_) return why;
    if (session_.holdsUpdate()) session_.AbandonUpdate(why);
    lastByteMs_ = now;
  }
  // The floor counts new block data only: a client that holds the update with greetings, junk or
  // the same data over and over is as slow as one that sends nothing.
  const std::uint64_t newData = session_.TakeNewData();
  if (!session_.holdsUpdate()) {
    floor_.Reset();
  } else if (floor_.Below(now, newData)) {
    return "the update brought " + std::to_string(floor_.lastWindowBytes()) + " bytes of new data in " +
           std::to_string(floor_.windowMs()) + " ms, less than " + std::to_string(floor_.bytesPerSecond()) +
           " bytes a second";
  }
  return std::string();
}

bool Connection::Serve() {
  RateLimiter in(options_.rateBytesPerSecond);
  RateLimiter out(options_.rateBytesPerSecond);
  std::vector<std::uint8_t> buffer(65536);
  std::vector<std::uint8_t> answer;
  std::string why = "the terminal stopped";
  bool byGoodbye = false;
  bool byLimit = false;
  session_.OnConnect(peer_);
  connectedMs_ = lastByteMs_ = qorva::NowMs();
  while (!stop_) {
    if (evict_ != nullptr && *evict_) {
      why = "closed to make room for a new connection";
      byLimit = true;
      break;
    }
    std::size_t allowed = in.Take(buffer.size(), 100);
    long n = 0;
    if (allowed > 0) {
      n = link_.Read(buffer.data(), allowed, 100);
      if (n < 0) {
        why = link_.LastError();
        break;
      }
      in.Return(allowed - static_cast<std::size_t>(n));
    }
    const std::uint64_t now = qorva::NowMs();
    if (n > 0) {
      lastByteMs_ = now;
      answer.clear();
      TerminalSession::Outcome outcome;
      try {
        outcome = session_.OnBytes(buffer.data(), static_cast<std::size_t>(n), answer, now);
      } catch (const std::exception& e) {
        // Out of memory for a block or a commit: this connection ends, the content stays as it was.
        LogError("handling received data: " + std::string(e.what()));
        why = "an internal failure";
        break;
      }
      if (!answer.empty() && !Send(answer, out, why)) {
        byLimit = sendLate_;
        break;
      }
      if (outcome == TerminalSession::kDropConnection) {
        why = "dropped on request";
        break;
      }
      if (session_.TakeSessionEnded() && serial_ && options_.once) {
        why = "the session ended";
        byGoodbye = true;
        break;
      }
    }
    const std::string limit = CheckLimits(now);
    if (!limit.empty()) {
      why = limit;
      byLimit = true;
      break;
    }
  }
  if (byLimit) shared_.stats.Count(&TerminalStats::connectionsDropped);
  session_.OnDisconnect(why);
  return byGoodbye;
}

}  // namespace terminal
