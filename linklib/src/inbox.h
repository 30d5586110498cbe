// inbox.h: frames from the terminal that no call has taken yet, held within a fixed number of bytes.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "../codec/frame.h"

namespace qorva {

struct Incoming {
  FrameHeader header;
  std::vector<std::uint8_t> payload;
  std::uint64_t atMs;
};

// Filled by the link's reader thread, emptied by the call under way. A terminal may send faster than
// anything takes its frames (between calls nobody does): past the capacity the oldest frames go, which
// costs at most a repeat, since every request the library makes is repeated until answered.
class Inbox {
 public:
  // What one frame is charged beyond its payload: its header, the vector and the queue's own share.
  static constexpr std::size_t kFrameCost = 96;

  explicit Inbox(std::size_t capacityBytes) : capacity_(capacityBytes) {}

  void Put(std::deque<Incoming>& frames);
  // The link broke: every wait ends, and Broken says why from now on.
  void Fail(const std::string& why);
  // Ends the current wait without a frame (news the reader keeps elsewhere, such as the greeting's answer).
  void Wake();
  // Waits until a frame arrives, the link breaks, Wake is called or untilMs passes; gives what came.
  std::deque<Incoming> Take(std::uint64_t untilMs);
  bool Broken(std::string& why) const;
  // Empties it for a new session.
  void Reset();

  std::size_t peakBytes() const;
  std::uint64_t droppedFrames() const;

 private:
  static std::size_t Cost(const Incoming& in) { return in.payload.size() + kFrameCost; }

  const std::size_t capacity_;
  mutable std::mutex lock_;
  std::condition_variable signal_;
  std::deque<Incoming> frames_;
  std::size_t bytes_ = 0;
  std::size_t peakBytes_ = 0;
  std::uint64_t dropped_ = 0;
  bool woken_ = false;
  bool broken_ = false;
  std::string brokenWhy_;
};

}  // namespace qorva
