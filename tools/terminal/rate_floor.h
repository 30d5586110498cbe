// rate_floor.h: the least rate an open update must keep: bytes received per window, checked window by window.
#pragma once
#include <cstdint>

namespace terminal {

class RateFloor {
 public:
  // bytesPerSecond 0: no floor.
  RateFloor(std::uint32_t bytesPerSecond, std::uint32_t windowMs) : rate_(bytesPerSecond), windowMs_(windowMs) {}

  // Not held: the next window starts when holding starts again.
  void Reset() { running_ = false; }

  // Counts bytes received while holding; gives true when a whole window brought fewer bytes than the floor.
  bool Below(std::uint64_t nowMs, std::uint64_t bytes) {
    if (rate_ == 0) return false;
    if (!running_) {
      running_ = true;
      start_ = nowMs;
      bytes_ = 0;
    }
    bytes_ += bytes;
    if (nowMs < start_ + windowMs_) return false;
    const bool below = bytes_ * 1000 < static_cast<std::uint64_t>(rate_) * (nowMs - start_);
    lastBytes_ = bytes_;
    start_ = nowMs;
    bytes_ = 0;
    return below;
  }

  std::uint64_t lastWindowBytes() const { return lastBytes_; }
  std::uint32_t bytesPerSecond() const { return rate_; }
  std::uint32_t windowMs() const { return windowMs_; }

 private:
  std::uint32_t rate_;
  std::uint32_t windowMs_;
  bool running_ = false;
  std::uint64_t start_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t lastBytes_ = 0;
};

}  // namespace terminal
