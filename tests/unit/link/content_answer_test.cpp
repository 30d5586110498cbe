// content_answer_test.cpp: the content query's answer survives its bytes, and bytes that are not an
// answer (short, a count that does not match the length, too many payloads) are refused.
#include <gtest/gtest.h>

#include <vector>

#include "content_answer.h"
#include "wire.h"

namespace {

// Encodes a ContentAnswer, decodes it back and checks that every payload field survives. It then
// hands DecodeContentAnswer several byte strings that are not an answer and expects each one to be
// refused. The size check shows the encoder's layout: an 8-byte head, then 16 bytes per payload,
// so three payloads make 8 + 48 = 56 bytes.
TEST(ContentAnswer, RoundTripsEveryField) {
  qorva::ContentAnswer sent;
  sent.lastCommittedUpdate = 4000000001u;
  // The middle payload is not held and has zero length and CRC, so fields that shifted between
  // neighbours would show in the comparison.
  sent.payloads = {{35, true, 1225000, 0xDEADBEEF}, {33, false, 0, 0}, {34, true, 5120000, 0x01020304}};
  const std::vector<std::uint8_t> bytes = qorva::EncodeContentAnswer(sent);
  ASSERT_EQ(bytes.size(), 8u + 3 * 16);
  qorva::ContentAnswer got;
  ASSERT_TRUE(qorva::DecodeContentAnswer(bytes.data(), bytes.size(), got));
  EXPECT_EQ(got.lastCommittedUpdate, sent.lastCommittedUpdate);
  ASSERT_EQ(got.payloads.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got.payloads[i].blockCommand, sent.payloads[i].blockCommand) << i;
    EXPECT_EQ(got.payloads[i].held, sent.payloads[i].held) << i;
    EXPECT_EQ(got.payloads[i].length, sent.payloads[i].length) << i;
    EXPECT_EQ(got.payloads[i].crc, sent.payloads[i].crc) << i;
  }
}

TEST(ContentAnswer, BytesThatAreNoAnswerAreRefused) {
  qorva::ContentAnswer two;
  // Two default payloads give a valid 8 + 2 * 16 = 40-byte answer, which the cases below cut short
  // or lengthen by one byte.
  two.payloads.resize(2);
  const std::vector<std::uint8_t> good = qorva::EncodeContentAnswer(two);
  // The length fits 17 payloads exactly and the count at offset 4 says 17, so length and count
  // agree; a refusal can come only from the count being too large.
  std::vector<std::uint8_t> tooMany(8 + 17 * 16, 0);
  qorva::PutU32(tooMany.data() + 4, 17);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"shorter than its head", std::vector<std::uint8_t>(good.begin(), good.begin() + 7)},
      {"one byte short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
      {"one byte over", [&] { auto b = good; b.push_back(0); return b; }()},
      {"more payloads than may be", tooMany},
  };
  for (const Case& c : cases) {
    qorva::ContentAnswer got;
    EXPECT_FALSE(qorva::DecodeContentAnswer(c.bytes.data(), c.bytes.size(), got)) << c.name;
  }
}

}  // namespace
