// console_seat.cpp: progress of an upload on standard error.
#include "cli/console_seat.h"

#include <cstdio>

#include "cli/console.h"
#include "engine/payload.h"

namespace pictavo::cli {

namespace {
constexpr int kBarWidth = 30;
}  // namespace

// The bar is drawn only when not quiet and standard error is a terminal; link_ is built after
// quiet_ and bar_, so its callback can already rely on them.
ConsoleSeat::ConsoleSeat(bool quiet)
    : quiet_(quiet), bar_(!quiet && StderrIsTerminal()), link_([this](int percent) { OnPercent(percent); }) {}

// Resets the counters so one seat can serve payloads one after another; a kind that FindPayload
// does not know is shown as payload.
void ConsoleSeat::Starting(int kind, const char*) {
  const PayloadInfo* info = FindPayload(kind);
  name_ = info != nullptr ? info->name : "payload";
  started_ = std::chrono::steady_clock::now();
  payloadLength_ = 0;
  blockBase_ = 0;
  block_ = 0;
  lastDrawn_ = -1;
}

void ConsoleSeat::LinkOpened() {
  if (!quiet_ && !bar_) Note(name_ + ": link open");
}

void ConsoleSeat::BlockStarting(std::int32_t blockLength, std::int32_t payloadLength) {
  payloadLength_ = payloadLength;
  blockLength_ = blockLength;
  Draw(blockBase_);
}

void ConsoleSeat::OnPercent(int percent) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  // Maps the library's percentage of the current block onto the whole payload: with blockBase_
  // 4096, blockLength_ 2048 and 50 percent, 5120 bytes count as done.
  Draw(blockBase_ + static_cast<std::int64_t>(blockLength_) * percent / 100);
}

void ConsoleSeat::BlockEnded() {
  blockBase_ += blockLength_;
  ++block_;
  if (!quiet_ && !bar_) {
    Note(name_ + ": block " + std::to_string(block_) + " sent, " + std::to_string(blockBase_) + " of " +
         std::to_string(payloadLength_) + " bytes");
  }
  Draw(blockBase_);
}

void ConsoleSeat::Draw(std::int64_t done) {
  if (!bar_ || payloadLength_ <= 0) return;
  int percent = static_cast<int>(done * 100 / payloadLength_);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  double left = rate > 0 ? static_cast<double>(payloadLength_ - done) / rate : 0;
  // Redraws only when the whole percentage changed, but always at 100 so the final state is
  // printed.
  if (percent == lastDrawn_ && percent != 100) return;
  lastDrawn_ = percent;
  char bar[kBarWidth + 1];
  // At 50 percent, 50 * 30 / 100 gives 15 filled cells of 30.
  int filled = percent * kBarWidth / 100;
  for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[kBarWidth] = '\0';
  std::fprintf(stderr, "\r%-12s [%s] %3d%%  %7.1f KiB/s  %3.0f s left ", name_.c_str(), bar, percent,
               rate / 1024.0, left);
  std::fflush(stderr);
}

void ConsoleSeat::Finished(const UploadReport&) {
  seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // Ends the bar's line only if one was drawn, so later output starts on its own line.
  if (bar_ && lastDrawn_ >= 0) std::fprintf(stderr, "\n");
}

}  // namespace pictavo::cli
