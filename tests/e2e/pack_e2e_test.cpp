// pack_e2e_test.cpp: the command line's pack and the window's Save (Yes) make the same package file
// from the same sources, each program as built for Windows.
#include "app/resource.h"
#include "pictavo_session.h"

namespace e2e {
namespace {

using PackAndSave = PictavoSession;

TEST_F(PackAndSave, CommandLinePackEqualsTheWindowsSaveYes) {
  const std::string user = work + "\\user.bin", logo = work + "\\logo.bmp", screens = work + "\\screens";
  WriteFileBytes(user, Pattern(70000, 21));
  std::vector<std::uint8_t> bitmap = Pattern(5000, 22);
  bitmap[0] = 'B';
  bitmap[1] = 'M';
  WriteFileBytes(logo, bitmap);
  MakeDir(screens);
  WriteFileBytes(screens + "\\00-menu.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0xFF, 0xD9});
  WriteFileBytes(screens + "\\01-help.jpg", {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0xFF, 0xD9});

  Start();
  Click(IDC_ALL_SOURCES);
  Click(IDC_USER_IMAGE);
  Click(IDC_START_IMAGE);
  Click(IDC_SCREEN_SET);
  ASSERT_EQ(Browse(IDB_USER_IMAGE_BROWSE, user), nullptr);
  ASSERT_EQ(Browse(IDB_START_IMAGE_BROWSE, logo), nullptr);
  ASSERT_EQ(Browse(IDB_SCREEN_FOLDER_BROWSE, screens), nullptr);
  Click(IDC_ALL_SOURCES);  // package file mode: Save (Yes) saves the three payloads held
  HWND chooser = Save(true);
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(1, driver.ChooseFile(chooser, work + "\\saved.bin")) << driver.LastError();
  Settled();
  ASSERT_EQ(Text(IDS_STATUS_TEXT_CTL), "Sucess!");

  EXPECT_EQ(RunCommandLine("pack --user \"" + user + "\" --start \"" + logo + "\" --screens \"" + screens +
                           "\" -o \"" + work + "\\packed.bin\""),
            0u);
  std::vector<std::uint8_t> saved = ReadFileBytes(work + "\\saved.bin");
  EXPECT_EQ(saved.size(), 12u + 70000u + 154624u + 2u * 51200u);
  EXPECT_EQ(ReadFileBytes(work + "\\packed.bin"), saved);
}

}  // namespace
}  // namespace e2e
