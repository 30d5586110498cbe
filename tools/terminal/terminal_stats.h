// terminal_stats.h: what the terminal saw since it started, counted from every connection at once.
#pragma once
#include <cstdint>
#include <mutex>

namespace terminal {

struct TerminalStats {
  std::uint32_t faultsFired = 0;
  std::uint32_t damagedFrames = 0;    // frames whose payload failed its check
  std::uint32_t inflatingFrames = 0;  // data frames that brought at least one deflated unit
  std::uint32_t repeatsAnswered = 0;  // repeated commands answered from the saved answer
  std::uint32_t blocksReused = 0;     // offered blocks taken from those kept of an abandoned update
  std::uint32_t updatesCommitted = 0;
  std::uint32_t updatesRefusedBusy = 0;   // 129/0 refused while another connection held an update
  std::uint32_t connectionsRefused = 0;   // turned away at the connection limit
  std::uint32_t connectionsDropped = 0;   // ended by a limit: greeting, idle, rate or a client not reading
  std::uint64_t peakStagedBytes = 0;      // most bytes an open update ever held in staging
  std::uint64_t peakMemoryBytes = 0;      // most bytes held for received data at once (filled in by the server)
};

class StatsCounter {
 public:
  void Count(std::uint32_t TerminalStats::*field) {
    std::lock_guard<std::mutex> guard(lock_);
    ++(stats_.*field);
  }
  void NoteStaged(std::uint64_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    if (bytes > stats_.peakStagedBytes) stats_.peakStagedBytes = bytes;
  }
  TerminalStats Snapshot() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stats_;
  }

 private:
  mutable std::mutex lock_;
  TerminalStats stats_;
};

}  // namespace terminal
