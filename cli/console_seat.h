// console_seat.h: the command line's seat for an upload: a progress bar with percentage, rate and time
// left on standard error when it is a terminal, plain lines per block when it is not.
#pragma once
#include <chrono>
#include <string>

#include "cli/progress_link.h"
#include "engine/upload_seat.h"

namespace pictavo::cli {

class ConsoleSeat : public UploadSeat {
 public:
  ConsoleSeat(bool quiet);

  void Starting(int kind, const char* writingText) override;
  void LinkOpened() override;
  void BlockStarting(std::int32_t blockLength, std::int32_t payloadLength) override;
  void BlockEnded() override;
  WindowHandle ProgressWindow() override { return link_.handle(); }
  void Finished(const UploadReport& report) override;

  // Seconds from the start of the upload to its end.
  double seconds() const { return seconds_; }

 private:
  void OnPercent(int percent);
  void Draw(std::int64_t done);

  bool quiet_;
  bool bar_;
  ProgressLink link_;
  std::string name_;
  std::chrono::steady_clock::time_point started_;
  std::int64_t payloadLength_ = 0;
  std::int64_t blockBase_ = 0;
  std::int32_t blockLength_ = 0;
  int block_ = 0;
  int lastDrawn_ = -1;
  double seconds_ = 0;
};

}  // namespace pictavo::cli
