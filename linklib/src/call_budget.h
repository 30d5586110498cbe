// call_budget.h: the longest a call on the link may take, whatever the terminal does or fails to do.
#pragma once
#include <algorithm>
#include <cstdint>

namespace qorva {

// A call may take its time-out plus the time its bytes need at this rate, retries included. Progress
// that keeps an inactivity time-out alive can then no longer stretch a call without end: a terminal that
// confirms one cell now and then is cut off once the call's bytes should long have crossed.
//
// TCP does not know its line: 1,024 bytes per second, under a tenth of a 115,200-baud line (the slowest
// line a 512 KiB block is meant to cross, in about 46 s). A serial line knows its rate: a quarter of
// it, so any line running anywhere near its rating finishes well inside the budget.
constexpr std::uint32_t kTcpMinimumRate = 1024;

inline std::uint32_t MinimumRate(std::uint32_t lineRate) {
  return lineRate == 0 ? kTcpMinimumRate : std::max<std::uint32_t>(1, lineRate / 4);
}

// When a call begun at startMs that carries bytes must have ended.
inline std::uint64_t CallDeadlineMs(std::uint64_t startMs, std::uint32_t timeoutMs, std::uint64_t bytes,
                                    std::uint32_t lineRate) {
  const std::uint32_t rate = MinimumRate(lineRate);
  return startMs + timeoutMs + (bytes * 1000 + rate - 1) / rate;
}

}  // namespace qorva
