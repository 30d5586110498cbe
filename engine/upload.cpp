// upload.cpp: the upload sequence of one payload, reporting to its seat.
#include "engine/upload.h"

#include <string>

#include "engine/payload.h"

namespace pictavo {

int OpenTerminalLink(TerminalLibrary& terminal, long& link) {
  long candidate = terminal.ShowComPropertyDlgWindow(0);
  long result = terminal.OpenCommPort(candidate);
  if (result != 1) return static_cast<int>(result);
  link = candidate;
  return 1;
}

namespace {

void Fail(UploadReport& report, const std::string& reason) {
  if (report.outcome == UploadOutcome::Done) report.outcome = UploadOutcome::WriteFailed;
  if (report.reason.empty()) report.reason = reason;
}

// The blocks between disable and enable; failures go into report.
void SendBlocks(TerminalLibrary& terminal, long link, const PayloadInfo& info, const std::uint8_t* bytes,
                std::int32_t length, UploadSeat& seat, UploadReport& report) {
  std::int32_t remaining = length;
  std::int32_t offset = 0;
  unsigned long blockIndex = 0;
  unsigned short status = 0;
  while (remaining > 0) {
    std::int32_t block = remaining >= kMaxChunkSize ? kMaxChunkSize : remaining;
    seat.BlockStarting(block, length);
    ++report.blocks;
    // The library only reads the block; its interface predates const.
    if (terminal.WriteDataToQorva(link, kPayloadDataType, const_cast<std::uint8_t*>(bytes) + offset, block, 0, &status, nullptr,
                                  kBlockWriteTimeout, seat.ProgressWindow()) != 1) {
      Fail(report, "block " + std::to_string(blockIndex) + " was not confirmed by the terminal (link broken or silent)");
      return;
    }
    // The block index travels in *value, which the library never writes.
    if (terminal.SendCommandToQorva(link, info.blockCommand, block, &status, &blockIndex,
                                    kBlockCommandTimeout) != 1) {
      Fail(report, "the terminal refused the block command for block " + std::to_string(blockIndex));
    } else {
      report.bytesConfirmed += block;
    }
    seat.BlockEnded();
    ++blockIndex;
    remaining -= block;
    offset += block;
  }
}

// The sequence from Starting to Finished over bytes that stay unchanged until it returns; null bytes
// stand for a copy that could not be made.
UploadReport UploadBytes(TerminalLibrary& terminal, const PayloadInfo& info, const std::uint8_t* bytes,
                         std::int32_t length, UploadSeat& seat) {
  UploadReport report;
  long link = 0;
  report.outcome = UploadOutcome::Done;
  seat.Starting(info.kind, info.writingText);

  bool disableSent = false;
  if (bytes == nullptr) {
    Fail(report, "no memory for a copy of the payload");
  } else if (OpenTerminalLink(terminal, link) != 1) {
    report.outcome = UploadOutcome::OpenFailed;
    report.reason = "the link to the terminal could not be opened";
  } else {
    seat.LinkOpened();
    unsigned short status = 0;
    unsigned long value = 0;
    disableSent = true;
    if (terminal.SendCommandToQorva(link, kEnableTerminalCommand, 0, &status, &value, kEnableCommandTimeout) != 1) {
      Fail(report, "the terminal refused to start the update (disable command)");
    } else {
      SendBlocks(terminal, link, info, bytes, length, seat, report);
    }
  }

  // Once disabled, the terminal is always enabled again before the link closes. The enable command
  // commits the update, so a refused or failed one means nothing was written.
  if (disableSent) {
    unsigned short status = 0;
    unsigned long value = 0;
    if (terminal.SendCommandToQorva(link, kEnableTerminalCommand, 1, &status, &value, kEnableCommandTimeout) != 1) {
      Fail(report, "the terminal did not commit the update (enable command)");
    }
  }
  terminal.DisConnect(link);
  seat.Finished(report);
  return report;
}

UploadReport NoSuchKind(TerminalLibrary& terminal, UploadSeat& seat) {
  UploadReport report;
  report.reason = "not a payload kind";
  terminal.DisConnect(0);
  seat.Finished(report);
  return report;
}

}  // namespace

UploadReport UploadPayload(TerminalLibrary& terminal, const ImagePackage& package, int kind, UploadSeat& seat) {
  const PayloadInfo* info = FindPayload(kind);
  if (info == nullptr) return NoSuchKind(terminal, seat);
  // Sent from a copy: the seat may drain a message queue, and a command run there may reload the source.
  ByteBuffer copy = CopyPayload(package, kind);
  static const std::uint8_t kNothing = 0;
  const std::uint8_t* bytes = copy.ok() ? (copy.size() > 0 ? copy.data() : &kNothing) : nullptr;
  return UploadBytes(terminal, *info, bytes, static_cast<std::int32_t>(copy.size()), seat);
}

UploadReport UploadSharedPayload(TerminalLibrary& terminal, int kind, PayloadView shared, UploadSeat& seat) {
  const PayloadInfo* info = FindPayload(kind);
  if (info == nullptr || shared.length < 0 || (shared.bytes == nullptr && shared.length > 0)) {
    return NoSuchKind(terminal, seat);
  }
  static const std::uint8_t kNothing = 0;
  return UploadBytes(terminal, *info, shared.bytes != nullptr ? shared.bytes : &kNothing, shared.length, seat);
}

}  // namespace pictavo
