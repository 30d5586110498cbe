// inbox.cpp: the bounded queue between the link's reader thread and the call under way.
#include "inbox.h"

#include <chrono>

#include "clock.h"

namespace qorva {

void Inbox::Put(std::deque<Incoming>& frames) {
  std::lock_guard<std::mutex> guard(lock_);
  // Each frame costs its payload plus kFrameCost. Past the capacity the oldest frames go, and this
  // can include the frame just added. For example, a 2000-byte payload against a capacity of 1000
  // costs 2096, so it is pushed and dropped at once. The peak is recorded after trimming.
  for (Incoming& in : frames) {
    bytes_ += Cost(in);
    frames_.push_back(std::move(in));
    while (bytes_ > capacity_ && !frames_.empty()) {
      bytes_ -= Cost(frames_.front());
      frames_.pop_front();
      ++dropped_;
    }
    if (bytes_ > peakBytes_) peakBytes_ = bytes_;
  }
  frames.clear();
  signal_.notify_all();
}

void Inbox::Fail(const std::string& why) {
  std::lock_guard<std::mutex> guard(lock_);
  // Only the first reason is kept.
  if (!broken_) brokenWhy_ = why;
  broken_ = true;
  signal_.notify_all();
}

void Inbox::Wake() {
  std::lock_guard<std::mutex> guard(lock_);
  woken_ = true;
  signal_.notify_all();
}

std::deque<Incoming> Inbox::Take(std::uint64_t untilMs) {
  std::unique_lock<std::mutex> guard(lock_);
  const std::uint64_t now = NowMs();
  // The call waits only when there is nothing to report. When untilMs has already passed, it
  // returns at once with whatever is queued, possibly nothing.
  if (untilMs > now && frames_.empty() && !broken_ && !woken_) {
    signal_.wait_for(guard, std::chrono::milliseconds(untilMs - now),
                     [this] { return !frames_.empty() || broken_ || woken_; });
  }
  // Clearing woken_ makes one Wake end one wait. bytes_ returns to 0 because the swap takes every
  // frame.
  woken_ = false;
  bytes_ = 0;
  std::deque<Incoming> taken;
  taken.swap(frames_);
  return taken;
}

bool Inbox::Broken(std::string& why) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (broken_) why = brokenWhy_;
  return broken_;
}

void Inbox::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  frames_.clear();
  bytes_ = 0;
  peakBytes_ = 0;
  dropped_ = 0;
  woken_ = false;
  broken_ = false;
  brokenWhy_.clear();
}

std::size_t Inbox::peakBytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return peakBytes_;
}

std::uint64_t Inbox::droppedFrames() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dropped_;
}

}  // namespace qorva
