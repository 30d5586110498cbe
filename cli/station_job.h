// station_job.h: one target of a station run: its payloads written from the shared content, retried
// from the first one not yet committed, then read back and compared with what was meant to be there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/payload.h"
#include "terminal/terminal_library.h"

namespace pictavo::cli {

// One payload of the content every target gets: a view of the bytes held once for the whole run.
struct StationPayload {
  int kind = 0;
  PayloadView view;
  std::uint32_t crc = 0;  // CRC-32 of view's bytes
};

enum class Verdict { Verified, NotVerified, Failed };
const char* VerdictName(Verdict verdict);  // "verified", "not verified", "failed"

struct TargetResult {
  Verdict verdict = Verdict::Failed;
  std::string terminalId;          // empty when the terminal named none
  int payloadsWritten = 0;         // committed by the terminal, over all attempts
  std::int64_t bytes = 0;          // bytes of those payloads
  double seconds = 0;
  int attempts = 0;
  bool neverOpened = false;        // failed, and no link to it ever opened
  std::string reason;              // why it failed or was not verified
};

// Where a target's run shows itself: a state text and the percentage of its content confirmed.
class TargetObserver {
 public:
  virtual ~TargetObserver() = default;
  // Called on the target's own thread.
  virtual void Show(const std::string& state, int percent) = 0;
};

// Writes payloads to the terminal behind library, up to 1 + retries attempts. An attempt writes each
// payload not yet committed, in order, and ends at the first that fails (the next attempt starts from
// it); once all are committed the terminal is read back: a payload it holds with another length or
// CRC-32 is written again by the next attempt. A terminal that knows no read-back is "not verified".
TargetResult RunTarget(TerminalLibrary& library, const std::vector<StationPayload>& payloads, int retries,
                       TargetObserver& observer);

}  // namespace pictavo::cli
