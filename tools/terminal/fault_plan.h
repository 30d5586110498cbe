// fault_plan.h: faults the terminal injects on request, each firing once in its life unless told "every".
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

namespace terminal {

// Picks received frames: "data:N" (the Nth data frame), "command:CODE[:N]", "poll:N", "hello:N",
// "any:N" (the Nth frame of any kind). N counts from 1 since the terminal started.
struct FrameSelector {
  enum Kind { kNone, kData, kCommand, kPoll, kHello, kAny };
  Kind kind = kNone;
  std::uint32_t code = 0;  // command code, for kCommand
  std::uint32_t nth = 1;
  std::uint32_t seen = 0;
  bool fired = false;

  bool active() const { return kind != kNone; }
  // Counts frame (type from the frame header, code for commands); gives true when it is the one.
  bool Match(std::uint8_t frameType, std::uint32_t commandCode);
};

// Picks occurrences of one command: "CODE" (every one) or "CODE:N" (the Nth).
struct CommandSelector {
  bool set = false;
  std::uint32_t code = 0;
  std::uint32_t nth = 0;  // 0: every occurrence
  std::uint32_t seen = 0;

  bool Match(std::uint32_t commandCode);
};

struct FaultPlan {
  FrameSelector corrupt;     // flip one bit in the selected frame's payload (the check then fails)
  FrameSelector drop;        // discard the selected frame, as if the line lost it
  FrameSelector silentAt;    // from the selected frame on, answer nothing on that connection
  CommandSelector refuse;    // answer the command with failure, without carrying it out
  CommandSelector dropReply; // carry the command out but lose its answer (a repeat gets it)
  std::uint64_t silentAfterBytes = 0;  // 0: never
  std::uint64_t dropAfterBytes = 0;    // 0: never
  bool silentAfterFired = false;
  bool dropAfterFired = false;
};

// The plan as every connection of one terminal shares it: N counts frames of all connections, and a
// fault fires once in the terminal's life whichever connection meets it.
class FaultGate {
 public:
  explicit FaultGate(const FaultPlan& plan) : plan_(plan) {}
  template <class Use>
  auto With(Use use) {
    std::lock_guard<std::mutex> guard(lock_);
    return use(plan_);
  }

 private:
  std::mutex lock_;
  FaultPlan plan_;
};

// Parse "data:3" and the like; give 1, or 0 and a reason.
int ParseFrameSelector(const std::string& text, FrameSelector& selector, std::string& why);
int ParseCommandSelector(const std::string& text, CommandSelector& selector, std::string& why);

}  // namespace terminal
