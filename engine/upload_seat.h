// upload_seat.h: the front end an upload reports to, so one upload sequence serves the window and the
// command line alike.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window.h"

namespace pictavo {

enum class UploadOutcome {
  Done,          // every block confirmed and the update committed
  NoSuchKind,    // not a payload kind: nothing opened, nothing sent
  OpenFailed,    // the link could not be opened: nothing sent
  WriteFailed,   // out of memory for the copy, or a command or block the terminal did not confirm
};

struct UploadReport {
  UploadOutcome outcome = UploadOutcome::NoSuchKind;
  std::string reason;                 // what failed, for a person; empty when done
  std::int64_t bytesConfirmed = 0;    // bytes of blocks the terminal confirmed
  int blocks = 0;                     // blocks written (confirmed or not)
};

// Every member has an empty default, so a front end takes only what it shows.
class UploadSeat {
 public:
  virtual ~UploadSeat() = default;
  // A real payload starts: its "writing" text.
  virtual void Starting(int /*kind*/, const char* /*writingText*/) {}
  // The link is open; the blocks follow.
  virtual void LinkOpened() {}
  virtual void BlockStarting(std::int32_t /*blockLength*/, std::int32_t /*payloadLength*/) {}
  virtual void BlockEnded() {}
  // Where the terminal library sends a block's progress (message 0x500, the block's percentage).
  virtual WindowHandle ProgressWindow() { return nullptr; }
  // The link is closed and the upload over.
  virtual void Finished(const UploadReport& /*report*/) {}
};

}  // namespace pictavo
