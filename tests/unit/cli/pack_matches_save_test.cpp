// pack_matches_save_test.cpp: pictavo pack writes the very bytes the window's Save (Yes) writes from
// the same sources.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "dialog_fixture.h"

namespace pictavo {
namespace {

// Builds a package through the window's Save (Yes) path, then packs the same sources with the
// command line and compares the two files.
TEST_F(DialogTest, PackGivesTheBytesOfTheWindowsSaveYes) {
  clitest::Sources s = clitest::MakeSources(folder, 600000, 4);
  Open();
  window.Click(IDC_ALL_SOURCES);
  for (int id : {IDC_USER_IMAGE, IDC_START_IMAGE, IDC_SCREEN_SET}) window.Click(id);
  window.ChooseNextFile(s.user);
  window.Click(IDB_USER_IMAGE_BROWSE);
  window.ChooseNextFile(s.start);
  window.Click(IDB_START_IMAGE_BROWSE);
  window.ChooseNextFolder(s.screens);
  window.Click(IDB_SCREEN_FOLDER_BROWSE);
  ASSERT_TRUE(window.messages().empty());
  window.Click(IDC_PACKAGE_FILE);
  const std::string saved = folder.Join("saved.bin");
  // The answer is queued before Save is clicked, as the file choice is, because the window asks
  // during the click.
  window.AnswerNextQuestion(true);
  window.ChooseNextFile(saved);
  window.Click(IDB_SAVE);
  ASSERT_EQ(status(), "Sucess!");

  const std::string packed = folder.Join("packed.bin");
  clitest::CliRun run = clitest::RunCli({"pack", "--user", s.user, "--start", s.start, "--screens", s.screens, "-o", packed});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadBytes(packed), ReadBytes(saved));
  // 12 + 600000 + 154624 + 4 × 51200 = 959436 bytes.
  EXPECT_EQ(ReadBytes(packed).size(), 12u + 600000 + 154624 + 4 * 51200);
}

}  // namespace
}  // namespace pictavo
