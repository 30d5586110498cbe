// link_codec_test.cpp: CRC-32 (combining spans too) and the frame parser's recovery from damaged, lost and inserted bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crc32.h"
#include "frame.h"
#include "frame_parser.h"

namespace {

using qorva::FrameHeader;
using Bytes = std::vector<std::uint8_t>;

// Checks CRC-32 against known values, for a continuation across a split, for the combination of
// two spans' CRCs, and for the fixed residue. It then builds four frames with Frame, mangles the
// stream in several ways, and collects each parsed frame's a and payload check through ParseAll.
// Every stream is fed whole, one byte at a time and 97 bytes at a time, so results cannot depend
// on how bytes arrive. Two further tests cover a header that claims more than kMaxPayload and a
// frame cut short, which DropPartialFrame gives up.
TEST(Crc32, MatchesTheStandardAndContinues) {
  EXPECT_EQ(qorva::Crc32("", 0), 0u);
  EXPECT_EQ(qorva::Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(qorva::Crc32("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
  Bytes data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 3));
  const std::uint32_t whole = qorva::Crc32(data.data(), data.size());
  // The splits include 0 and 1000, so the first or second span may be empty.
  for (std::size_t split : {0, 1, 7, 8, 9, 513, 999, 1000}) {
    const std::uint32_t first = qorva::Crc32(data.data(), split);
    EXPECT_EQ(qorva::Crc32(first, data.data() + split, data.size() - split), whole) << "split at " << split;
    // Combined from the two spans' own CRCs, without reading the bytes again.
    const std::uint32_t second = qorva::Crc32(data.data() + split, data.size() - split);
    // Combining needs only the second span's length, not its bytes.
    EXPECT_EQ(qorva::Crc32Combine(first, second, data.size() - split), whole) << "combined at " << split;
  }
  // Bytes followed by their own CRC (little-endian) always give the residue.
  for (std::size_t n : {1, 256, 1000}) {
    Bytes unit(data.begin(), data.begin() + n);
    const std::uint32_t crc = qorva::Crc32(unit.data(), n);
    for (int k = 0; k < 4; ++k) unit.push_back(static_cast<std::uint8_t>(crc >> (8 * k)));
    EXPECT_EQ(qorva::Crc32(unit.data(), unit.size()), qorva::kCrc32Residue) << n << " bytes";
  }
}

// Builds one frame with tag 7 and the given type, a and payload length; a is how ParseAll's
// results tell the frames apart.
Bytes Frame(std::uint8_t type, std::uint32_t a, std::size_t payloadLength) {
  FrameHeader h;
  h.type = type;
  h.tag = 7;
  h.a = a;
  h.length = static_cast<std::uint16_t>(payloadLength);
  Bytes payload(payloadLength);
  // Payload bytes that look like frame markers must not confuse the parser.
  for (std::size_t i = 0; i < payloadLength; ++i) payload[i] = (i % 5 == 0) ? 'Q' : (i % 5 == 1) ? 'V' : static_cast<std::uint8_t>(i);
  Bytes out;
  qorva::AppendFrame(out, h, payload.data());
  return out;
}

// One parsed frame as the tests compare it: its a field and whether its payload passed the check.
struct Seen {
  std::uint32_t a;
  bool ok;
  bool operator==(const Seen& o) const { return a == o.a && ok == o.ok; }
};

// Feeds the stream in chunks of step bytes, with the last chunk possibly shorter, and drains every
// complete frame after each chunk.
std::vector<Seen> ParseAll(const Bytes& stream, std::size_t step) {
  qorva::FrameParser parser;
  std::vector<Seen> seen;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    parser.Feed(stream.data() + at, std::min(step, stream.size() - at));
    qorva::ParsedFrame f;
    while (parser.Next(f)) seen.push_back({f.header.a, f.payloadOk});
  }
  return seen;
}

struct Mangle {
  const char* name;
  void (*apply)(Bytes& stream, std::size_t secondFrameAt);
  std::vector<Seen> expected;
};

TEST(FrameParser, RecoversFromDamageLossAndNoise) {
  // Four frames: data(1000), command(8), poll(no payload), data(300); a = 1..4.
  Bytes clean;
  // Stays 0 until the first frame is in, then records where the second frame begins, for the
  // mangles that aim at its marker or header.
  std::size_t secondAt = 0;
  for (auto part : {Frame(qorva::kData, 1, 1000), Frame(qorva::kCommand, 2, 8), Frame(qorva::kPoll, 3, 0),
                    Frame(qorva::kData, 4, 300)}) {
    if (secondAt == 0 && !clean.empty()) secondAt = clean.size();
    clean.insert(clean.end(), part.begin(), part.end());
  }
  const std::vector<Seen> all = {{1, true}, {2, true}, {3, true}, {4, true}};
  const Mangle cases[] = {
      {"intact", [](Bytes&, std::size_t) {}, all},
      {"noise with false markers before", [](Bytes& s, std::size_t) {
         // False markers and a zero run, ending in a lone 'Q' just before the real first frame, so
         // nothing in the noise may be taken as a header.
         Bytes noise = {'Q', 'V', 1, 2, 'Q', 'Q', 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'Q'};
         s.insert(s.begin(), noise.begin(), noise.end());
       }, all},
      {"payload bit flipped", [](Bytes& s, std::size_t) { s[500] ^= 0x04; }, {{1, false}, {2, true}, {3, true}, {4, true}}},
      {"header bit flipped", [](Bytes& s, std::size_t second) { s[second + 9] ^= 0x80; }, {{1, true}, {3, true}, {4, true}}},
      {"marker hit", [](Bytes& s, std::size_t second) { s[second] = 'X'; }, {{1, true}, {3, true}, {4, true}}},
      {"byte lost in a payload", [](Bytes& s, std::size_t) { s.erase(s.begin() + 300); }, {{1, false}, {2, true}, {3, true}, {4, true}}},
      {"byte inserted in a payload", [](Bytes& s, std::size_t) { s.insert(s.begin() + 300, 0x55); },
       {{1, false}, {2, true}, {3, true}, {4, true}}},
      {"burst across two frames", [](Bytes& s, std::size_t second) {
         // Zeroes the last 10 bytes of frame 1 and the first 30 of frame 2, so frame 1 fails its
         // payload check and frame 2 is lost whole.
         for (std::size_t i = second - 10; i < second + 30; ++i) s[i] = 0;
       }, {{1, false}, {3, true}, {4, true}}},
  };
  for (const Mangle& m : cases) {
    Bytes stream = clean;
    m.apply(stream, secondAt);
    // Whole, byte by byte and in 97-byte chunks: each must give the same frames.
    for (std::size_t step : {stream.size(), std::size_t{1}, std::size_t{97}}) {
      EXPECT_EQ(ParseAll(stream, step), m.expected) << m.name << ", fed " << step << " bytes at a time";
    }
  }
}

TEST(FrameParser, RefusesHeadersLongerThanTheLimit) {
  FrameHeader h;
  h.type = qorva::kData;
  // A length one over kMaxPayload; the frame is refused, and only the poll with a = 9 that follows
  // it may be found.
  h.length = static_cast<std::uint16_t>(qorva::kMaxPayload + 1);
  Bytes big(qorva::kMaxPayload + 1, 0x11);
  Bytes stream;
  qorva::AppendFrame(stream, h, big.data());
  Bytes after = Frame(qorva::kPoll, 9, 0);
  stream.insert(stream.end(), after.begin(), after.end());
  EXPECT_EQ(ParseAll(stream, stream.size()), (std::vector<Seen>{{9, true}}));
}

// A line that broke in the middle of a large frame: the frames sent after the break are found once the
// partial one is given up, not swallowed as its missing rest.
TEST(FrameParser, GivesUpAFrameCutShortAndFindsTheNextOnes) {
  const Bytes big = Frame(qorva::kData, 1, 60000);
  const Bytes next = Frame(qorva::kCommand, 2, 12);
  qorva::FrameParser parser;
  qorva::ParsedFrame f;
  // Only the first half of the 60,000-byte frame arrives, then a whole command frame, as after a
  // line break.
  parser.Feed(big.data(), 30000);
  parser.Feed(next.data(), next.size());
  EXPECT_EQ(parser.Next(f), 0) << "the commands are taken as the rest of the data frame";
  // Once the cut frame is given up, the command frame is found among the bytes the parser had
  // counted as that frame's rest.
  parser.DropPartialFrame();
  ASSERT_EQ(parser.Next(f), 1);
  EXPECT_EQ(f.header.a, 2u);
  EXPECT_TRUE(f.payloadOk);

}

}  // namespace

