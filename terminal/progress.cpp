// progress.cpp: the progress bar and the caption's percentage during an upload.
#include <cstdio>

#include "app/main_dialog.h"

namespace pictavo {

void MainDialog::ResetProgress() {
  SetProgressPosition(0);
  ProgressBase = 0;
  BlockShare = 1.0f;
}

void MainDialog::StartProgress() {
  SetProgressRange(0, 100);
  SetProgressPosition(0);
  ProgressBase = GetProgressPosition();
  PumpMessages();
}

void MainDialog::BeginBlockProgress(std::int32_t blockLength, std::int32_t payloadLength) {
  float payload = static_cast<float>(payloadLength);
  BlockShare = static_cast<float>(static_cast<double>(blockLength) / static_cast<double>(payload));
}

// The block's extent on the bar, truncated; the bar gains one more between blocks.
int MainDialog::BlockExtent() const { return static_cast<int>(static_cast<double>(BlockShare) * 100.0); }

void MainDialog::EndBlockProgress() { ProgressBase += BlockExtent() + 1; }

std::intptr_t MainDialog::OnTransferProgress(std::uintptr_t wParam, std::intptr_t /*lParam*/) {
  int low = 0;
  int high = 0;
  GetProgressRange(&low, &high);
  // Widened so a stray percentage from the library cannot overflow; equal to 32-bit results for 0..100.
  long long step = static_cast<long long>(BlockExtent()) * static_cast<std::int32_t>(wParam) / 100;
  int position = static_cast<int>(ProgressBase + step);
  SetProgressPosition(position);
  PumpMessages();
  if (high - low > 0) {
    long long percentage = (static_cast<long long>(position) - low) * 100 / (high - low);
    if (percentage > 100) percentage = 100;
    char caption[32];
    std::snprintf(caption, sizeof caption, "%d%%", static_cast<int>(percentage));
    SetCaption(caption);
  }
  return 1;
}

}  // namespace pictavo
