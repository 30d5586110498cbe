// rate_limiter.h: a token bucket that holds one direction of the link to a byte rate, without saving up.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace terminal {

class RateLimiter {
 public:
  // bytesPerSecond 0: no limit.
  explicit RateLimiter(std::uint32_t bytesPerSecond = 0) { SetRate(bytesPerSecond); }

  void SetRate(std::uint32_t bytesPerSecond) {
    rate_ = bytesPerSecond;
    // A burst of at most 10 ms of line time: an idle spell gives no credit beyond that.
    burst_ = rate_ / 100 > 0 ? rate_ / 100.0 : 1.0;
    tokens_ = burst_;
    last_ = Clock::now();
  }

  // Gives how many of want bytes may pass now, waiting up to maxWaitMs for at least one.
  std::size_t Take(std::size_t want, std::uint32_t maxWaitMs) {
    if (rate_ == 0 || want == 0) return want;
    Refill();
    if (tokens_ < 1.0) {
      double waitMs = (1.0 - tokens_) * 1000.0 / rate_;
      if (waitMs > maxWaitMs) waitMs = maxWaitMs;
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(waitMs * 1000.0) + 1));
      Refill();
      if (tokens_ < 1.0) return 0;
    }
    std::size_t n = static_cast<std::size_t>(tokens_);
    if (n > want) n = want;
    tokens_ -= static_cast<double>(n);
    return n;
  }

  // Gives back bytes taken but not used.
  void Return(std::size_t unused) {
    if (rate_ == 0) return;
    tokens_ += static_cast<double>(unused);
    if (tokens_ > burst_) tokens_ = burst_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  void Refill() {
    const auto now = Clock::now();
    tokens_ += std::chrono::duration<double>(now - last_).count() * rate_;
    if (tokens_ > burst_) tokens_ = burst_;
    last_ = now;
  }

  std::uint32_t rate_ = 0;
  double burst_ = 1.0;
  double tokens_ = 0;
  Clock::time_point last_;
};

}  // namespace terminal
