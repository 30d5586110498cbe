// progress_test.cpp: the bar and the caption while blocks are written.
#include <gtest/gtest.h>

#include <cstring>

#include "dialog_fixture.h"

namespace pictavo {
namespace {

// Blocks are 524,288 bytes, so 600,000 bytes writes two blocks and 1,200,000 writes three. Each
// block moves the bar only over its own share of the length.
struct BarCase {
  std::int32_t length;
  // For each block, the bar at w = 0 and at w = 100, and the caption at w = 100.
  std::vector<std::pair<int, int>> bar;
  std::vector<std::string> lastCaption;
};

class ProgressBar : public DialogTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(ProgressBar, FollowsEachBlockWithinItsShare) {
  Open();
  const std::int32_t length = GetParam().length;
  package().userImageData = ByteBuffer::FilledWithFF(length);
  package().userImageLength = length;
  package().userImageLoaded = 1;
  window.Click(IDC_ALL_SOURCES);
  window.Click(IDC_USER_IMAGE);
  // This gives two messages per block, so the hook below alternates: its first call in a block
  // sees the block's start, its second sees the end.
  terminal.progress = {0, 100};

  std::vector<std::pair<int, int>> seen;
  std::vector<std::string> captions;
  terminal.duringWrite = [&] {
    // The position asked for, before the bar clamps it to its range.
    int last = window.positions().back();
    // A pair whose second value is still -1 is waiting for its 100% reading. Any other state means
    // a new block has begun.
    if (seen.empty() || seen.back().second != -1) {
      seen.push_back({last, -1});
    } else {
      seen.back().second = last;
      captions.push_back(window.caption());
    }
  };
  window.Click(IDB_WRITE);
  EXPECT_EQ(seen, GetParam().bar);
  EXPECT_EQ(captions, GetParam().lastCaption);
  // After the last block the bar is hidden again.
  EXPECT_FALSE(window.visible(IDP_PROGRESS));
  EXPECT_EQ(window.caption(), GetParam().lastCaption.back()) << "the caption keeps the last percentage";
}

// Row two traced: the first block is 524,288 of 600,000 bytes, about 87.4% of the bar, so it ends
// at 87 and the second block starts at 88. In the last row the first block is all but one byte, so
// it ends at 99.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressBar,
    ::testing::Values(BarCase{154624, {{0, 100}}, {"100%"}},
                      BarCase{600000, {{0, 87}, {88, 100}}, {"87%", "100%"}},
                      BarCase{1200000, {{0, 43}, {44, 87}, {88, 100}}, {"43%", "87%", "100%"}},
                      // Position 101 is shown as a full bar; the caption stops at 100%.
                      BarCase{1048576, {{0, 50}, {51, 101}}, {"50%", "100%"}},
                      BarCase{524289, {{0, 99}, {100, 100}}, {"99%", "100%"}}));

// The block spans the whole length, so message value 40 maps straight to position 40, and the
// handler answers 1.
TEST_F(DialogTest, OneBlockFollowsThePercentageOneToOne) {
  Open();
  dialog->ResetProgress();
  dialog->StartProgress();
  dialog->BeginBlockProgress(154624, 154624);
  EXPECT_EQ(window.Send(kTransferProgressMessage, 40, 0), 1);
  EXPECT_EQ(window.control(IDP_PROGRESS).position, 40);
  EXPECT_EQ(window.caption(), "40%");
}

// The work is only posted here, so it can run only if the progress handler pumps the queue before
// it returns.
TEST_F(DialogTest, ProgressMessageDrainsTheQueue) {
  Open();
  dialog->StartProgress();
  bool ran = false;
  window.Post([&] { ran = true; });
  window.Send(kTransferProgressMessage, 10, 0);
  EXPECT_TRUE(ran);
}

// A range of 5..5 has no width to scale into, so the caption keeps the window title.
TEST_F(DialogTest, AZeroWidthRangeLeavesTheCaptionAlone) {
  Open();
  dialog->SetProgressRange(5, 5);
  dialog->BeginBlockProgress(10, 10);
  window.Send(kTransferProgressMessage, 70, 0);
  EXPECT_EQ(window.caption(), "Pictavo");
}

// With a zero-length user image there is nothing to scale against: the title must stay and the bar
// must end hidden at 0.
TEST_F(DialogTest, EmptyPayloadShowsTheBarAtZeroAndLeavesTheCaption) {
  Open();
  package().userImageData = ByteBuffer::FilledWithFF(0);
  package().userImageLength = 0;
  package().userImageLoaded = 1;
  window.Click(IDC_ALL_SOURCES);
  window.Click(IDC_USER_IMAGE);
  window.Click(IDB_WRITE);
  EXPECT_EQ(window.caption(), "Pictavo");
  EXPECT_FALSE(window.visible(IDP_PROGRESS));
  EXPECT_EQ(window.control(IDP_PROGRESS).position, 0);
}

}  // namespace
}  // namespace pictavo
