// frame_parser.h: finds frames in a byte stream, resynchronising on the marker after damage or loss.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "frame.h"

namespace qorva {

struct ParsedFrame {
  FrameHeader header;
  const std::uint8_t* payload = nullptr;  // header.length bytes, valid until the next Feed or Next
  bool payloadOk = false;                 // false: the header is sound but the payload failed its check
                                          // (payload then holds the damaged bytes)
};

class FrameParser {
 public:
  // Called with each payload before its check, so a test harness can damage it the way a line would.
  using PayloadHook = std::function<void(const FrameHeader&, std::uint8_t* payload, std::size_t length)>;

  void Feed(const std::uint8_t* data, std::size_t length);
  // The same for bytes read from a line at nowMs: after the line was quiet for kQuietMs, a frame that
  // came only in part before is given up first (DropPartialFrame).
  void Feed(const std::uint8_t* data, std::size_t length, std::uint64_t nowMs);

  // Gives 1 with the next frame (sound, or with a damaged payload), 0 when more bytes are needed.
  // A frame whose payload failed its check is reported, and the search goes on right after its header,
  // so a lost or inserted byte costs one frame, not two.
  int Next(ParsedFrame& frame);

  // Gives up a frame whose header came but whose rest has not: after the line was quiet for a while,
  // its rest is not coming (the line broke in the middle of it), and the bytes after its header are
  // searched for frames again. Without this a large frame cut short would swallow the next frames.
  void DropPartialFrame();

  // A line quiet for this long ends a frame that came only in part (DropPartialFrame): a sender never
  // pauses in the middle of a frame.
  static constexpr std::uint64_t kQuietMs = 1000;

  void SetPayloadHook(PayloadHook hook) { hook_ = std::move(hook); }
  void Reset();

  std::uint64_t skippedBytes() const { return skipped_; }  // bytes passed over outside sound frames

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t lastFeedMs_ = 0;  // when bytes from the line came last; 0: none yet
  PayloadHook hook_;
};

}  // namespace qorva
