// frame_parser_fuzz.cpp: the link's frame parser on raw bytes, and on streams built from the fuzz bytes
// (sound frames, damaged payloads, false markers, junk) fed in random chunks. No frame comes out
// unless its header check holds; every sound frame is one that was sent, whole and in order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "crc32.h"
#include "frame.h"
#include "frame_parser.h"
#include "fuzz_input.h"
#include "wire.h"

using fuzz::FuzzInput;

namespace {

struct Expected {
  qorva::FrameHeader header;
  std::vector<std::uint8_t> payload;
  bool payloadOk;
};

bool SameHeader(const qorva::FrameHeader& x, const qorva::FrameHeader& y) {
  return x.type == y.type && x.flags == y.flags && x.tag == y.tag && x.length == y.length && x.a == y.a &&
         x.b == y.b && x.c == y.c;
}

// What any frame the parser gives must satisfy, whatever it was fed.
void CheckFrame(const qorva::ParsedFrame& frame) {
  const qorva::FrameHeader& h = frame.header;
  FUZZ_REQUIRE(h.length <= qorva::kMaxPayload);
  FUZZ_REQUIRE((h.length == 0) == (frame.payload == nullptr));
  if (h.length > 0) {
    const bool sound = qorva::GetU32(frame.payload + h.length) == qorva::Crc32(frame.payload, h.length);
    FUZZ_REQUIRE(sound == frame.payloadOk);
  } else {
    FUZZ_REQUIRE(frame.payloadOk);
  }
}

// Any bytes: every frame's header occurs in the input as it is reported (so its check held), a sound
// frame occurs whole, and the parser never accounts for more bytes than it was given.
void RawStream(FuzzInput& in) {
  std::vector<std::uint8_t> chunks = in.Bytes(1 + in.U8() % 8);
  const std::vector<std::uint8_t> stream = in.Rest();
  qorva::FrameParser parser;
  std::uint64_t soundBytes = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; at < stream.size(); ++i) {
    const std::size_t step = std::min<std::size_t>(stream.size() - at, chunks.empty() ? stream.size() : 1 + chunks[i % chunks.size()]);
    parser.Feed(stream.data() + at, step);
    at += step;
    qorva::ParsedFrame frame;
    while (parser.Next(frame)) {
      CheckFrame(frame);
      std::vector<std::uint8_t> encoded;
      qorva::AppendFrame(encoded, frame.header, frame.payload);
      if (!frame.payloadOk) encoded.resize(qorva::kHeaderSize);  // the payload's check is the encoder's
      FUZZ_REQUIRE(std::search(stream.begin(), stream.end(), encoded.begin(), encoded.end()) != stream.end());
      if (frame.payloadOk) soundBytes += encoded.size();
    }
  }
  FUZZ_REQUIRE(soundBytes + parser.skippedBytes() <= stream.size());
}

// Bytes with no frame marker in them, so that nothing but the frames put in can be found.
std::vector<std::uint8_t> NoMarker(std::vector<std::uint8_t> bytes) {
  for (std::uint8_t& b : bytes) {
    if (b == qorva::kMagic0) b = 0x52;
  }
  return bytes;
}

// A stream of frames, damaged frames, false markers and junk; the parser gives back exactly the frames
// and damaged frames put in, in order, and skips everything else.
void BuiltStream(FuzzInput& in) {
  std::vector<std::uint8_t> stream;
  std::vector<Expected> expected;
  std::uint64_t soundBytes = 0;
  bool cutTail = false;
  const std::uint32_t items = 1 + in.Below(24);
  for (std::uint32_t i = 0; i < items && !in.empty() && !cutTail; ++i) {
    const std::uint8_t kind = in.U8() % 8;
    if (kind == 0) {  // junk
      const std::vector<std::uint8_t> junk = NoMarker(in.Bytes(in.U8()));
      stream.insert(stream.end(), junk.begin(), junk.end());
      continue;
    }
    qorva::FrameHeader h;
    h.type = in.U8();
    h.flags = in.U8();
    h.tag = in.U16();
    h.a = in.U32();
    h.b = in.U32();
    h.c = in.U32();
    std::vector<std::uint8_t> payload;
    const std::uint8_t size = in.U8();
    if (size >= 252) {
      payload.assign(qorva::kMaxPayload - (255 - size), 0x5A);  // the largest payloads there are
    } else if (size >= 128) {
      payload.assign(static_cast<std::size_t>(size - 127) * 61, static_cast<std::uint8_t>(size));
    } else {
      payload = NoMarker(in.Bytes(size));
    }
    h.length = static_cast<std::uint16_t>(payload.size());
    const std::size_t start = stream.size();
    qorva::AppendFrame(stream, h, payload.data());
    if (kind == 1) {  // a false marker: a header whose check fails
      stream.resize(start + qorva::kHeaderSize);
      for (std::size_t k = 2; k < 20; ++k) {
        if (stream[start + k] == qorva::kMagic0) stream[start + k] = 0x52;
      }
      stream[start + 20] ^= 1;
      continue;
    }
    if (kind == 2 && !payload.empty()) {  // a damaged payload: reported with its header, then passed over
      std::uint8_t& hit = stream[start + qorva::kHeaderSize + in.Below(static_cast<std::uint32_t>(payload.size()))];
      hit = (hit ^ 0x80) == qorva::kMagic0 ? hit ^ 0x40 : hit ^ 0x80;
      expected.push_back({h, std::vector<std::uint8_t>(stream.begin() + start + qorva::kHeaderSize,
                                                       stream.begin() + start + qorva::kHeaderSize + payload.size()),
                          false});
      continue;
    }
    if (kind == 3 && !payload.empty()) {  // cut short at the end of the stream: never reported
      stream.resize(stream.size() - 1 - in.Below(static_cast<std::uint32_t>(payload.size())));
      cutTail = true;
      continue;
    }
    expected.push_back({h, payload, true});
    soundBytes += qorva::FrameSize(payload.size());
  }

  qorva::FrameParser parser;
  std::size_t next = 0;
  fuzz::FeedInChunks(stream, in, [&](const std::uint8_t* chunk, std::size_t length) {
    parser.Feed(chunk, length);
    qorva::ParsedFrame frame;
    while (parser.Next(frame)) {
      CheckFrame(frame);
      FUZZ_REQUIRE(next < expected.size());
      const Expected& e = expected[next++];
      FUZZ_REQUIRE(SameHeader(frame.header, e.header) && frame.payloadOk == e.payloadOk);
      FUZZ_REQUIRE(e.payload.empty() || std::memcmp(frame.payload, e.payload.data(), e.payload.size()) == 0);
    }
  });
  FUZZ_REQUIRE(next == expected.size());
  FUZZ_REQUIRE(soundBytes + parser.skippedBytes() <= stream.size());
  // Only the start of a frame that may yet complete is held back.
  if (!cutTail) FUZZ_REQUIRE(stream.size() - soundBytes - parser.skippedBytes() < qorva::kHeaderSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  if (in.U8() & 1) {
    BuiltStream(in);
  } else {
    RawStream(in);
  }
  return 0;
}
