// frame_parser.cpp: marker search, header validation and payload checks over a growing buffer.
#include "frame_parser.h"

#include <cstring>

#include "crc32.h"
#include "wire.h"

namespace qorva {

// Bytes before start_ are already consumed. They are erased only once they fill half the buffer or
// pass 64 KiB, so the buffer stays bounded without moving bytes on every small feed. Any payload
// pointer from Next is no longer valid after this.
void FrameParser::Feed(const std::uint8_t* data, std::size_t length) {
  if (start_ > 0 && (start_ >= buffer_.size() / 2 || start_ > 65536)) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + length);
}

void FrameParser::Feed(const std::uint8_t* data, std::size_t length, std::uint64_t nowMs) {
  // A lastFeedMs_ of 0 means nothing came yet, so the first feed never drops anything. For
  // example, with the last feed at 5000 and now at 6000, the gap is a full kQuietMs. The cut
  // frame's header is then given up before the new bytes join the buffer.
  if (lastFeedMs_ != 0 && nowMs >= lastFeedMs_ + kQuietMs) DropPartialFrame();
  lastFeedMs_ = nowMs;
  Feed(data, length);
}

void FrameParser::DropPartialFrame() {
  FrameHeader header;
  // This acts only when a whole valid header sits at start_ and its frame is still incomplete.
  // Skipping just those 24 bytes lets Next search the rest for frames.
  if (buffer_.size() - start_ < kHeaderSize || !DecodeHeader(buffer_.data() + start_, header)) return;
  if (buffer_.size() - start_ >= FrameSize(header.length)) return;
  start_ += kHeaderSize;
  skipped_ += kHeaderSize;
}

void FrameParser::Reset() {
  buffer_.clear();
  start_ = 0;
  lastFeedMs_ = 0;
}

int FrameParser::Next(ParsedFrame& frame) {
  for (;;) {
    const std::size_t size = buffer_.size();
    std::uint8_t* base = buffer_.data();
    // Find the marker: "QV" at start_.
    std::size_t at = start_;
    // A 'Q' found by memchr counts only when 'V' follows it. A 'Q' in the last byte stops the
    // search there, so the marker is kept until the next feed completes it.
    while (at < size) {
      const void* q = std::memchr(base + at, kMagic0, size - at);
      if (q == nullptr) {
        at = size;
        break;
      }
      at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(q) - base);
      if (at + 1 >= size || base[at + 1] == kMagic1) break;
      ++at;
    }
    skipped_ += at - start_;
    start_ = at;
    if (size - start_ < kHeaderSize) return 0;

    FrameHeader header;
    // The marker may lie inside other data. Stepping one byte finds any later marker.
    if (!DecodeHeader(base + start_, header)) {
      ++start_;
      ++skipped_;
      continue;
    }
    const std::size_t total = FrameSize(header.length);
    if (size - start_ < total) return 0;

    frame.header = header;
    if (header.length == 0) {
      frame.payload = nullptr;
      frame.payloadOk = true;
      start_ += total;
      return 1;
    }
    std::uint8_t* payload = base + start_ + kHeaderSize;
    if (hook_) hook_(header, payload, header.length);
    // On a failed check the search goes on right after the header, not past the claimed payload. A
    // real frame inside that payload is then still found.
    if (GetU32(payload + header.length) == Crc32(payload, header.length)) {
      frame.payload = payload;
      frame.payloadOk = true;
      start_ += total;
    } else {
      frame.payload = payload;
      frame.payloadOk = false;
      start_ += kHeaderSize;
      skipped_ += kHeaderSize;
    }
    return 1;
  }
}

}  // namespace qorva
