// damaged_picture_test.cpp: cut and scrambled pictures in a slot are reported, and never break the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "check/screen_slots.h"
#include "picture_fixtures.h"

namespace pictavo::check {
namespace {

using test::Bytes;

constexpr std::size_t kSlot = 51200;

CheckReport CheckOneSlot(const Bytes& picture) {
  CheckReport report;
  Bytes block = test::MakeScreenBlock({picture});
  CheckScreenSlots(block.data(), block.size(), {"slot.jpg"}, report);
  return report;
}

bool Has(const CheckReport& report, Severity severity) {
  return std::any_of(report.findings.begin(), report.findings.end(),
                     [&](const Finding& finding) { return finding.severity == severity; });
}

TEST(DamagedPictures, EveryCutShortPictureIsAnError) {
  for (bool progressive : {false, true}) {
    const Bytes jpeg = test::MakeJpeg(40, 32, progressive);
    ASSERT_FALSE(Has(CheckOneSlot(jpeg), Severity::Error));
    for (std::size_t cut = 0; cut < jpeg.size(); ++cut) {
      SCOPED_TRACE((progressive ? "progressive, cut at " : "baseline, cut at ") + std::to_string(cut));
      CheckReport report = CheckOneSlot(Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut)));
      ASSERT_EQ(report.summary.slots.size(), 1u);
      // Up to the first byte of SOI nothing but 0xFF is left: an empty slot, not a broken picture.
      EXPECT_EQ(Has(report, Severity::Error), cut >= 2);
      for (const Finding& finding : report.findings) EXPECT_EQ(finding.file, "slot.jpg");
    }
  }
}

// Bytes changed anywhere between the markers: whatever the decoder makes of them, the check goes on
// to the next slot and names the file. The sanitizer build is what catches a fault here.
TEST(DamagedPictures, ScrambledBytesNeverBreakTheCheck) {
  const Bytes whole = test::MakeJpeg(40, 32);
  std::uint32_t state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
  for (bool progressive : {false, true}) {
    const Bytes jpeg = test::MakeJpeg(40, 32, progressive);
    for (int round = 0; round < 300; ++round) {
      Bytes damaged = jpeg;
      int changes = 1 + static_cast<int>(next() % 8);
      for (int i = 0; i < changes; ++i) {
        damaged[2 + next() % (damaged.size() - 4)] = static_cast<std::uint8_t>(next());
      }
      Bytes block = test::MakeScreenBlock({damaged, whole});
      CheckReport report;
      CheckScreenSlots(block.data(), block.size(), {"damaged.jpg", "whole.jpg"}, report);
      ASSERT_EQ(report.summary.slots.size(), 2u) << "round " << round;
      for (const Finding& finding : report.findings) {
        EXPECT_TRUE(finding.file == "damaged.jpg" || finding.code == "jpeg-size-differs") << finding.code;
      }
    }
  }
}

}  // namespace
}  // namespace pictavo::check
