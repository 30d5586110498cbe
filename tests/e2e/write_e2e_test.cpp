// write_e2e_test.cpp: Write through the real window to the reference terminal (started by the runner).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "app/resource.h"
#include "pictavo_session.h"

namespace e2e {
namespace {

class Write : public PictavoSession {
 protected:
  // Loads a user image of n bytes through the open dialog and ticks it for writing. The bytes do not
  // deflate, so the line carries them all and a slowed terminal really makes the write slow.
  void LoadUserImage(std::size_t n) {
    image = pictavo::test::Noise(n, 11);
    std::string file = work + "\\user.bin";
    WriteFileBytes(file, image);
    Start();
    Click(IDC_ALL_SOURCES);
    Click(IDC_USER_IMAGE);
    ASSERT_EQ(Browse(IDB_USER_IMAGE_BROWSE, file), nullptr);
    ASSERT_EQ(Text(IDS_STATUS_TEXT_CTL), "Sucess!");
  }
  // Presses Write with the keyboard, so the test is free to watch the window while it runs.
  void PressWrite() {
    ASSERT_EQ(1, driver.SetFocus(dialog, IDB_WRITE)) << driver.LastError();
    ASSERT_EQ(1, driver.PressKey(dialog, uidriver::Key::Enter)) << driver.LastError();
  }
  std::vector<std::uint8_t> image;
};

TEST_F(Write, UserImageArrivesByteExact) {
  LoadUserImage(1200000);
  Click(IDB_WRITE);
  EXPECT_EQ(Text(IDS_STATUS_TEXT_CTL), "Sucess!");
  Picture("write-success");
  EXPECT_TRUE(State(IDB_WRITE).enabled);
  EXPECT_FALSE(State(IDP_PROGRESS).visible);
  EXPECT_EQ(ReadFileBytes(TerminalOut() + "\\user-image.bin"), image);
}

// A package file in package mode goes as three uploads; the terminal commits all three.
TEST_F(Write, PackageModeWritesAllThreePayloads) {
  std::vector<std::uint8_t> user = Pattern(700000, 12), start = Pattern(154624, 13), screen(2 * 51200, 0xFF);
  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x10, 0x4A, 0x46};
  std::copy(jpeg.begin(), jpeg.end(), screen.begin());
  std::copy(jpeg.begin(), jpeg.end(), screen.begin() + 51200);
  std::vector<std::uint8_t> file = {0x60, 0xAE, 0x0A, 0x00, 0x00, 0x5C, 0x02, 0x00, 0x00, 0x90, 0x01, 0x00};
  for (auto* part : {&user, &start, &screen}) file.insert(file.end(), part->begin(), part->end());
  WriteFileBytes(work + "\\all.bin", file);
  Start();
  Click(IDC_PACKAGE_FILE);
  ASSERT_EQ(Browse(IDB_PACKAGE_FILE_BROWSE, work + "\\all.bin"), nullptr);
  ASSERT_EQ(Text(IDS_STATUS_TEXT_CTL), "Sucess!");
  Click(IDB_WRITE);
  EXPECT_EQ(Text(IDS_STATUS_TEXT_CTL), "Sucess!");
  Picture("package-written");
  EXPECT_EQ(ReadFileBytes(TerminalOut() + "\\user-image.bin"), user);
  EXPECT_EQ(ReadFileBytes(TerminalOut() + "\\start-image.bin"), start);
  EXPECT_EQ(ReadFileBytes(TerminalOut() + "\\screen-set.bin"), screen);
}

// With the terminal slowed down, the caption walks through the percentages and the bar goes away.
TEST_F(Write, SlowWriteShowsItsProgress) {
  LoadUserImage(1200000);
  PressWrite();
  std::set<std::string> captions;
  auto finished = [&] {
    std::string caption;
    if (driver.Caption(dialog, &caption)) captions.insert(caption);
    std::string status;
    return driver.Text(dialog, IDS_STATUS_TEXT_CTL, &status) && status == "Sucess!";
  };
  ASSERT_EQ(1, driver.WaitFor(finished, "the write to end with Sucess!")) << driver.LastError();
  int between = 0;
  for (const std::string& c : captions) {
    int percent = -1;
    if (std::sscanf(c.c_str(), "%d%%", &percent) == 1 && percent > 0 && percent < 100) ++between;
  }
  EXPECT_GE(between, 3) << "captions seen: " << captions.size();
  EXPECT_FALSE(State(IDP_PROGRESS).visible);
  EXPECT_EQ(ReadFileBytes(TerminalOut() + "\\user-image.bin"), image);
}

// The terminal falls silent in the middle of the write, after the first block was handed over and
// while the second goes: the payload ends with "Write error!" and nothing is committed.
TEST_F(Write, TerminalFallingSilentIsAWriteError) {
  LoadUserImage(1200000);
  PressWrite();
  auto ended = [&] {
    std::string status;
    return driver.Text(dialog, IDS_STATUS_TEXT_CTL, &status) && status == "Write error!";
  };
  ASSERT_EQ(1, driver.WaitFor(ended, "the write to end with Write error!", 60000)) << driver.LastError();
  EXPECT_FALSE(State(IDP_PROGRESS).visible);
  EXPECT_EQ(GetFileAttributesA((TerminalOut() + "\\user-image.bin").c_str()), INVALID_FILE_ATTRIBUTES)
      << "something was committed";
}

// Closing the window while a slow write runs: the write finishes, then the tool ends.
TEST_F(Write, CloseDuringASlowWriteEndsAfterIt) {
  LoadUserImage(1200000);
  PressWrite();
  auto writing = [&] {
    std::string status;
    return driver.Text(dialog, IDS_STATUS_TEXT_CTL, &status) && status == "User image file writing ...";
  };
  ASSERT_EQ(1, driver.WaitFor(writing, "the write to start")) << driver.LastError();
  Picture("writing");
  ASSERT_EQ(1, PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0));
  ExpectExit();
  EXPECT_EQ(ReadFileBytes(TerminalOut() + "\\user-image.bin"), image);
  std::vector<std::uint8_t> ini = ReadFileBytes(SettingsFile());
  EXPECT_NE(std::string(ini.begin(), ini.end()).find("USERIMAGEPATH="), std::string::npos)
      << "the held close stored the settings";
}

// pictavo-cli.exe, the console program of the same build, writes a package's three payloads.
TEST_F(Write, CommandLineWritesThePackage) {
  std::vector<std::uint8_t> user = Pattern(300000, 31), start = Pattern(154624, 32), screen(51200, 0xFF);
  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9};
  std::copy(jpeg.begin(), jpeg.end(), screen.begin());
  std::vector<std::uint8_t> file = {0xE0, 0x93, 0x04, 0x00, 0x00, 0x5C, 0x02, 0x00, 0x00, 0xC8, 0x00, 0x00};
  for (auto* part : {&user, &start, &screen}) file.insert(file.end(), part->begin(), part->end());
  WriteFileBytes(work + "\\all.bin", file);
  const char* port = std::getenv("PICTAVO_TERMINAL_PORT");
  ASSERT_NE(port, nullptr) << "runs beside a terminal";
  EXPECT_EQ(RunCommandLine("write --package \"" + work + "\\all.bin\" --to tcp:127.0.0.1:" + port), 0u);
  EXPECT_EQ(ReadFileBytes(TerminalOut() + "\\user-image.bin"), user);
  EXPECT_EQ(ReadFileBytes(TerminalOut() + "\\start-image.bin"), start);
  EXPECT_EQ(ReadFileBytes(TerminalOut() + "\\screen-set.bin"), screen);
}

TEST_F(Write, NoTerminalListeningIsAnOpenError) {
  LoadUserImage(10);
  Click(IDB_WRITE);
  EXPECT_EQ(Text(IDS_STATUS_TEXT_CTL), "Open comm error!");
  Picture("open-comm-error");
  EXPECT_FALSE(State(IDP_PROGRESS).visible);
  EXPECT_TRUE(State(IDB_WRITE).enabled);
}

TEST_F(Write, CommModeOpensTheLibrarysSettings) {
  Start();
  HWND settings = nullptr;
  ASSERT_EQ(1, driver.ClickOpening(dialog, IDB_COMM_MODE, &settings)) << driver.LastError();
  EXPECT_FALSE(State(IDB_COMM_MODE).enabled);
  Picture("comm-settings", settings);
  ASSERT_EQ(1, driver.CancelDialog(settings)) << driver.LastError();
  Settled();
  EXPECT_TRUE(State(IDB_COMM_MODE).enabled);
}

}  // namespace
}  // namespace e2e
