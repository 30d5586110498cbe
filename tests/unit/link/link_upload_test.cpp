// link_upload_test.cpp: the library against the reference terminal over loopback TCP, through the tool's
// call sequence: payloads arrive byte-exact, the terminal commits by its rules, progress rises 0..100.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "QorvaViaDev.h"
#include "link_test_support.h"

namespace {

using linktest::InProcessTerminal;
using linktest::Pattern;
using linktest::ReadFileBytes;
using linktest::ReadFileText;
using linktest::TempDir;
using linktest::Upload;

struct SizeCase {
  std::size_t length;
  std::size_t blocks;
};

class UploadSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(UploadSizes, UserImageArrivesByteExact) {
  const SizeCase c = GetParam();
  TempDir dir;
  InProcessTerminal terminal(dir.File("out"));
  ASSERT_TRUE(terminal.started()) << terminal.error();
  const std::string ini = dir.File("Pictavo.ini");
  linktest::WriteTcpSettings(ini, terminal.port());
  CQorvaViaDev device(ini.c_str());

  const auto payload = Pattern(c.length, static_cast<std::uint32_t>(c.length));
  const auto r = Upload(device, 35, payload);
  EXPECT_NE(r.link, 0);
  EXPECT_EQ(r.open, 1);
  EXPECT_EQ(r.disable, 1);
  EXPECT_EQ(r.writes, std::vector<long>(c.blocks, 1));
  EXPECT_EQ(r.blockCommands, std::vector<long>(c.blocks, 1));
  EXPECT_EQ(r.enable, 1);
  terminal.Stop();

  bool exists = false;
  const auto stored = ReadFileBytes(dir.File("out/user-image.bin"), &exists);
  const std::string manifest = ReadFileText(dir.File("out/manifest.txt"));
  if (c.length == 0) {
    // An update without blocks commits nothing and says so.
    EXPECT_FALSE(exists);
    EXPECT_NE(manifest.find("update 1: empty, nothing committed"), std::string::npos) << manifest;
  } else {
    ASSERT_TRUE(exists);
    EXPECT_TRUE(stored == payload) << "stored " << stored.size() << " bytes of " << payload.size();
    EXPECT_NE(manifest.find("user-image.bin: " + std::to_string(c.length) + " bytes"), std::string::npos) << manifest;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, UploadSizes,
                         ::testing::Values(SizeCase{0, 0}, SizeCase{1, 1}, SizeCase{524288, 1}, SizeCase{524289, 2},
                                           SizeCase{1200000, 3}, SizeCase{5120000, 10}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return "Bytes" + std::to_string(info.param.length);
                         });

// Start image and screen set go through the terminal's rules: what passes is stored with its
// derived files, what fails is refused and leaves the content as it was.
TEST(UploadRules, StartImageAndScreenSetAreCheckedBeforeCommit) {
  TempDir dir;
  InProcessTerminal terminal(dir.File("out"));
  ASSERT_TRUE(terminal.started()) << terminal.error();
  const std::string ini = dir.File("Pictavo.ini");
  linktest::WriteTcpSettings(ini, terminal.port());
  CQorvaViaDev device(ini.c_str());

  // A 70-byte bitmap padded with 0xFF to the block size.
  std::vector<std::uint8_t> start(154624, 0xFF);
  const std::uint8_t bmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
  std::copy(bmp, bmp + sizeof bmp, start.begin());
  std::fill(start.begin() + 54, start.begin() + 70, 0x40);
  auto r = Upload(device, 33, start);
  EXPECT_EQ(r.enable, 1);
  EXPECT_TRUE(ReadFileBytes(dir.File("out/start-image.bin")) == start);
  EXPECT_EQ(ReadFileBytes(dir.File("out/start-image.bmp")), std::vector<std::uint8_t>(start.begin(), start.begin() + 70));

  // Three slots: a JPEG, an empty slot, a JPEG.
  std::vector<std::uint8_t> screens(3 * 51200, 0xFF);
  const std::vector<std::uint8_t> jpegA = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9};
  const std::vector<std::uint8_t> jpegC = {0xFF, 0xD8, 9, 9, 0xFF, 0xD9};
  std::copy(jpegA.begin(), jpegA.end(), screens.begin());
  std::copy(jpegC.begin(), jpegC.end(), screens.begin() + 2 * 51200);
  r = Upload(device, 34, screens);
  EXPECT_EQ(r.enable, 1);
  EXPECT_TRUE(ReadFileBytes(dir.File("out/screen-set.bin")) == screens);
  EXPECT_EQ(ReadFileBytes(dir.File("out/screen-00.jpg")), jpegA);
  EXPECT_EQ(ReadFileBytes(dir.File("out/screen-02.jpg")), jpegC);
  bool exists = true;
  ReadFileBytes(dir.File("out/screen-01.jpg"), &exists);
  EXPECT_FALSE(exists);
  const std::string preview = ReadFileText(dir.File("out/preview.html"));
  EXPECT_NE(preview.find("start-image.bmp"), std::string::npos);
  EXPECT_NE(preview.find("screen-02.jpg"), std::string::npos);

  // Refused: a start image of the wrong size, a screen set with a slot that is not a JPEG.
  struct Bad {
    long command;
    std::vector<std::uint8_t> payload;
  };
  std::vector<std::uint8_t> badSlot = screens;
  badSlot[51200] = 0x00;
  const Bad bad[] = {{33, std::vector<std::uint8_t>(154623, 0xFF)}, {34, badSlot}, {34, std::vector<std::uint8_t>(51199, 0xFF)}};
  for (const Bad& b : bad) {
    SCOPED_TRACE("command " + std::to_string(b.command) + ", " + std::to_string(b.payload.size()) + " bytes");
    r = Upload(device, b.command, b.payload);
    EXPECT_EQ(r.disable, 1);
    EXPECT_EQ(r.blockCommands, std::vector<long>(1, 1));
    EXPECT_NE(r.enable, 1);
  }
  terminal.Stop();
  EXPECT_TRUE(ReadFileBytes(dir.File("out/start-image.bin")) == start);
  EXPECT_TRUE(ReadFileBytes(dir.File("out/screen-set.bin")) == screens);
  EXPECT_EQ(ReadFileBytes(dir.File("out/screen-00.jpg")), jpegA);
  const std::string manifest = ReadFileText(dir.File("out/manifest.txt"));
  EXPECT_NE(manifest.find("rejected start-image.bin: 154623 bytes"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("rejected screen-set.bin: slot 1"), std::string::npos) << manifest;
}

// Progress for one block: sent to the window given, 0 first, 100 last, rising in between.
struct Recorded {
  HWND window;
  unsigned int message;
  unsigned long percent;
};
std::mutex g_progressLock;
std::vector<Recorded> g_progress;

long RecordProgress(HWND window, unsigned int message, unsigned long wParam, long) {
  std::lock_guard<std::mutex> guard(g_progressLock);
  g_progress.push_back({window, message, wParam});
  return 1;
}

TEST(UploadProgress, RisesFromZeroToHundredForEachBlock) {
  TempDir dir;
  // A line of 1 MB/s makes the block take long enough for many acknowledgements before it is handed
  // over (with a quarter of a second of line time still unconfirmed).
  InProcessTerminal terminal(dir.File("out"), {"--rate", "1000000"});
  ASSERT_TRUE(terminal.started()) << terminal.error();
  const std::string ini = dir.File("Pictavo.ini");
  linktest::WriteTcpSettings(ini, terminal.port());
  CQorvaViaDev device(ini.c_str());
  HWND window = reinterpret_cast<HWND>(&dir);
  g_progress.clear();
  QorvaSetProgressHook(RecordProgress);
  const auto r = Upload(device, 35, Pattern(600000, 7), linktest::Timeouts(), window);
  QorvaSetProgressHook(nullptr);
  ASSERT_EQ(r.enable, 1);

  // Two blocks: each runs its own 0..100.
  std::vector<std::vector<unsigned long>> blocks;
  for (const Recorded& p : g_progress) {
    EXPECT_EQ(p.window, window);
    EXPECT_EQ(p.message, 0x500u);
    if (p.percent == 0) blocks.emplace_back();
    ASSERT_FALSE(blocks.empty()) << "the first message of a block is not 0";
    blocks.back().push_back(p.percent);
  }
  ASSERT_EQ(blocks.size(), 2u);
  for (const auto& block : blocks) {
    EXPECT_EQ(block.front(), 0u);
    EXPECT_EQ(block.back(), 100u);
    EXPECT_TRUE(std::is_sorted(block.begin(), block.end()));
    EXPECT_EQ(std::adjacent_find(block.begin(), block.end()), block.end()) << "a percentage was sent twice";
  }
  // The first block takes about half a second on this line: acknowledgements drive steps between 0 and 100.
  EXPECT_GE(blocks[0].size(), 5u);
}

}  // namespace
