// frame.cpp: frame encoding and header validation.
#include "frame.h"

#include <cstring>

#include "crc32.h"
#include "wire.h"

namespace qorva {

// Lays out a frame as a header followed by its payload and the payload's CRC, and reads a header
// back. The header holds magic, type, flags, tag, length and the a, b and c fields, then a CRC-32
// of its first 20 bytes. This overload computes the payload CRC itself; the other takes one
// already known, such as one combined from unit CRCs.
void AppendFrame(std::vector<std::uint8_t>& out, const FrameHeader& header, const std::uint8_t* payload) {
  AppendFrame(out, header, payload, header.length > 0 ? Crc32(payload, header.length) : 0);
}

void AppendFrame(std::vector<std::uint8_t>& out, const FrameHeader& header, const std::uint8_t* payload,
                 std::uint32_t payloadCrc) {
  std::size_t at = out.size();
  out.resize(at + FrameSize(header.length));
  std::uint8_t* p = out.data() + at;
  p[0] = kMagic0;
  p[1] = kMagic1;
  p[2] = header.type;
  p[3] = header.flags;
  PutU16(p + 4, header.tag);
  PutU16(p + 6, header.length);
  PutU32(p + 8, header.a);
  PutU32(p + 12, header.b);
  PutU32(p + 16, header.c);
  PutU32(p + 20, Crc32(p, 20));
  // With length 0, nothing is written after the header.
  if (header.length > 0) {
    std::memcpy(p + kHeaderSize, payload, header.length);
    PutU32(p + kHeaderSize + header.length, payloadCrc);
  }
}

int DecodeHeader(const std::uint8_t* p, FrameHeader& header) {
  if (p[0] != kMagic0 || p[1] != kMagic1) return 0;
  if (GetU32(p + 20) != Crc32(p, 20)) return 0;
  header.type = p[2];
  header.flags = p[3];
  header.tag = GetU16(p + 4);
  header.length = GetU16(p + 6);
  header.a = GetU32(p + 8);
  header.b = GetU32(p + 12);
  header.c = GetU32(p + 16);
  // The fields are filled in even when an oversized length makes the answer 0.
  return header.length <= kMaxPayload ? 1 : 0;
}

}  // namespace qorva
