// terminal_commit_test.cpp: a commit that fails at any step leaves every file and the manifest as they
// were, byte for byte; the manifest keeps a bounded history and takes new lines by appending.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "QorvaViaDev.h"
#include "content_store.h"
#include "crc32.h"
#include "terminal_log.h"
#include "frame.h"
#include "link_test_support.h"
#include "support/test_files.h"

namespace {

using linktest::InProcessTerminal;
using linktest::TempDir;
using pictavo::test::Bytes;
using pictavo::test::Names;
using pictavo::test::ReadBytes;
using pictavo::test::ReadText;

Bytes Screens(bool jpegInFirstSlot) {
  // 51200 bytes of 0xFF. With the flag set, the first slot starts with a JPEG start marker, one
  // byte and an end marker; the commit test later expects screen-00.jpg from such a set.
  Bytes bytes(51200, 0xFF);
  if (jpegInFirstSlot) {
    bytes[0] = 0xFF;
    bytes[1] = 0xD8;
    bytes[2] = 0x42;
    bytes[3] = 0xFF;
    bytes[4] = 0xD9;
  }
  return bytes;
}

// One update carrying all three payloads (one block each); gives the enable command's status word.
unsigned short UpdateAll(CQorvaViaDev& device, Bytes user, Bytes start, Bytes screens) {
  const long link = device.Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr);
  unsigned short status = 0;
  unsigned long value = 0;
  // Command 129 with 0 opens the update before any payload, and 129 with 1 at the end closes it.
  // Any failure before that returns 0.
  if (device.Qorva_OpenCommPort(link) != 1 || device.Qv_SendCommandToQorva(link, 129, 0, &status, &value, 2000) != 1) {
    return 0;
  }
  // Each payload goes out as one block with code 25, and then its own command code announces the
  // size.
  const std::pair<long, Bytes*> payloads[] = {{35, &user}, {33, &start}, {34, &screens}};
  for (const auto& p : payloads) {
    // value is sent as the block index. Each payload here is a single block, so it is reset to 0.
    value = 0;
    if (device.Qv_WriteDataToQorva(link, 25, p.second->data(), p.second->size(), 0, &status, nullptr, 2000, nullptr) != 1 ||
        device.Qv_SendCommandToQorva(link, p.first, p.second->size(), &status, &value, 2000) != 1) {
      return 0;
    }
  }
  // The result of this call is not checked. The caller judges the update by the status word alone.
  device.Qv_SendCommandToQorva(link, 129, 1, &status, &value, 5000);
  device.Qv_DisConnect(link);
  return status;
}

TEST(TerminalCommit, AFailureAtAnyStepLeavesTheFolderAsItWas) {
  struct Case {
    const char* step;
    const char* obstacle;  // a non-empty folder made where the commit must write or rename this name
    bool manifestKept;     // the obstacle replaces the manifest itself
  } cases[] = {
      {"writing a payload aside", "screen-set.bin.new", true},
      {"renaming a payload after another was renamed", "start-image.bin", true},
      {"renaming a screen after every payload was renamed", "screen-00.jpg", true},
      {"renaming the manifest, the last step", "manifest.txt", false},
  };
  // Before the update, only user-image.bin and screen-set.bin exist. start-image.bin is new in the
  // update.
  const Bytes oldUser = pictavo::test::Pattern(3000, 1);
  const Bytes oldScreens = Screens(false);
  const Bytes newUser = pictavo::test::Pattern(5000, 2);
  const Bytes newStart(154624, 0xFF);
  const Bytes newScreens = Screens(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // Every case gets a fresh folder and terminal, so no case sees what another left behind.
    TempDir dir;
    const std::string out = dir.File("out");
    pictavo::test::MakeDirectory(out);
    pictavo::test::WriteBytes(out + "/user-image.bin", oldUser);
    pictavo::test::WriteBytes(out + "/screen-set.bin", oldScreens);
    InProcessTerminal terminal(out);
    ASSERT_TRUE(terminal.started()) << terminal.error();
    // The terminal wrote the manifest and preview while starting. They are read after startup as
    // the state a failed commit must keep.
    const std::string manifestBefore = ReadText(out + "/manifest.txt");
    const std::string previewBefore = ReadText(out + "/preview.html");
    ASSERT_NE(manifestBefore.find("user-image.bin: 3000 bytes"), std::string::npos) << manifestBefore;
    const std::string obstacle = out + "/" + c.obstacle;
    // When the obstacle is the manifest, the existing file is deleted first so a folder can take
    // its name. That is why its text cannot be compared later.
    if (!c.manifestKept) std::remove(obstacle.c_str());
    pictavo::test::MakeDirectory(obstacle);
    // The file inside keeps the obstacle folder non-empty, so the commit cannot remove or replace
    // it.
    pictavo::test::WriteText(obstacle + "/keep", "x");
    // The name list includes the obstacle. Any extra name afterwards, such as a leftover .new
    // file, shows debris from the failed commit.
    const auto namesBefore = Names(out);

    linktest::WriteTcpSettings(dir.File("Pictavo.ini"), terminal.port());
    CQorvaViaDev device(dir.File("Pictavo.ini").c_str());
    // The failed commit must report kResultStorage through the status word of the closing command.
    EXPECT_EQ(UpdateAll(device, newUser, newStart, newScreens), qorva::kResultStorage);

    EXPECT_EQ(Names(out), namesBefore) << "a file was added or left behind";
    EXPECT_TRUE(ReadBytes(out + "/user-image.bin") == oldUser);
    EXPECT_TRUE(ReadBytes(out + "/screen-set.bin") == oldScreens);
    EXPECT_EQ(ReadText(out + "/preview.html"), previewBefore);
    if (c.manifestKept) {
      EXPECT_EQ(ReadText(out + "/manifest.txt"), manifestBefore);
    }

    // Once the obstacle is gone the same update commits whole.
    std::filesystem::remove_all(obstacle);
    // The same device object sends the whole update again, and this time it must report
    // kResultDone.
    EXPECT_EQ(UpdateAll(device, newUser, newStart, newScreens), qorva::kResultDone);
    terminal.Stop();
    EXPECT_TRUE(ReadBytes(out + "/user-image.bin") == newUser);
    EXPECT_TRUE(ReadBytes(out + "/start-image.bin") == newStart);
    EXPECT_TRUE(ReadBytes(out + "/screen-set.bin") == newScreens);
    // The new screen set has a JPEG in its first slot, so the commit must have written
    // screen-00.jpg.
    EXPECT_TRUE(pictavo::test::Exists(out + "/screen-00.jpg"));
  }
}

// Gives 0 when stat fails. A manifest replaced by rename gets a new inode, while an append keeps
// the old one.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Only lines that follow a newline and begin with "update " count, so a line at the very start of
// the text is skipped. With no final newline, the last line runs to the end. "x\nupdate 1: a\n"
// gives {"update 1: a"}.
std::vector<std::string> UpdateLines(const std::string& manifest) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while ((at = manifest.find("\nupdate ", at)) != std::string::npos) {
    ++at;
    lines.push_back(manifest.substr(at, manifest.find('\n', at) - at));
  }
  return lines;
}

// The terminal builds a payload's CRC from its blocks' CRCs, which it built from the frames' checks;
// the manifest must still name the CRC of the bytes it stored, for every way the blocks are cut.
TEST(TerminalManifest, NamesTheCrcOfTheStoredPayload) {
  // Blocks are 524288 bytes long. The lengths cover one byte, exactly one block, one block plus a
  // partial one, and two full blocks plus a 256-byte tail.
  const std::vector<std::size_t> lengths = {1, 524288, 524288 + 777, 2 * 524288 + 256};
  for (std::size_t length : lengths) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    TempDir dir;
    InProcessTerminal terminal(dir.File("out"));
    ASSERT_TRUE(terminal.started()) << terminal.error();
    linktest::WriteTcpSettings(dir.File("Pictavo.ini"), terminal.port());
    CQorvaViaDev device(dir.File("Pictavo.ini").c_str());
    const Bytes user = pictavo::test::Pattern(length, 9);
    const long link = device.Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                            nullptr, nullptr);
    unsigned short status = 0;
    unsigned long value = 0;
    ASSERT_EQ(device.Qorva_OpenCommPort(link), 1);
    ASSERT_EQ(device.Qv_SendCommandToQorva(link, 129, 0, &status, &value, 2000), 1);
    for (std::size_t at = 0, index = 0; at < length; at += 524288, ++index) {
      const std::size_t n = std::min<std::size_t>(524288, length - at);
      // value carries the block index, and command 35 gives the block's length.
      value = index;
      ASSERT_EQ(device.Qv_WriteDataToQorva(link, 25, const_cast<std::uint8_t*>(user.data() + at), n, 0, &status,
                                           nullptr, 2000, nullptr), 1);
      ASSERT_EQ(device.Qv_SendCommandToQorva(link, 35, n, &status, &value, 2000), 1);
    }
    ASSERT_EQ(device.Qv_SendCommandToQorva(link, 129, 1, &status, &value, 5000), 1);
    device.Qv_DisConnect(link);
    ASSERT_EQ(ReadBytes(dir.File("out/user-image.bin")), user);
    // The CRC is computed directly over all the bytes. The manifest must show it in both formats
    // below.
    const std::string crc = terminal::HexText(qorva::Crc32(user.data(), user.size()));
    const std::string manifest = ReadText(dir.File("out/manifest.txt"));
    EXPECT_NE(manifest.find("user-image.bin: " + std::to_string(length) + " bytes, crc32 " + crc), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("user-image.bin (" + std::to_string(length) + " bytes, crc32 " + crc + ")"),
              std::string::npos)
        << manifest;
  }
}

TEST(TerminalManifest, KeepsTheRecentHistoryAndAppendsBetweenTrims) {
  TempDir dir;
  const std::string manifest = dir.File("out/manifest.txt");
  {
    // The inner scope closes this store before a second one opens the same folder.
    terminal::ContentStore store;
    std::string why;
    ASSERT_TRUE(store.Open(dir.File("out"), why)) << why;
    for (int i = 1; i <= 300; ++i) {
      const std::string before = ReadText(manifest);
      const ino_t inode = InodeOf(manifest);
      ASSERT_EQ(store.RecordUpdate("empty, nothing committed"), i);
      const auto lines = UpdateLines(ReadText(manifest));
      // The history is trimmed before it reaches kHistoryLimit, and a trim keeps at least
      // kHistoryKept lines, or all of them while there are fewer.
      ASSERT_GE(lines.size(), std::min<std::size_t>(i, terminal::ContentStore::kHistoryKept)) << "update " << i;
      ASSERT_LT(lines.size(), terminal::ContentStore::kHistoryLimit) << "update " << i;
      ASSERT_EQ(lines.back(), "update " + std::to_string(i) + ": empty, nothing committed");
      // When the count grew, no trim took place. The same file (same inode) must then hold exactly
      // the old text plus the new line. When the count did not grow, a trim may rewrite the file.
      if (lines.size() > 1 && lines.size() > UpdateLines(before).size()) {
        // Not trimmed: the same file took one more line at its end.
        ASSERT_EQ(InodeOf(manifest), inode) << "update " << i << " rewrote the manifest";
        ASSERT_EQ(ReadText(manifest), before + lines.back() + "\n");
      }
    }
  }
  // Taken up again, the numbering goes on.
  terminal::ContentStore again;
  std::string why;
  ASSERT_TRUE(again.Open(dir.File("out"), why)) << why;
  // A reopened store continues the numbering from the manifest and gives 301.
  EXPECT_EQ(again.RecordUpdate("empty, nothing committed"), 301);
  const auto lines = UpdateLines(ReadText(manifest));
  EXPECT_LE(lines.size(), terminal::ContentStore::kHistoryKept + 1);
  // The oldest kept line is 302 minus the line count. With 50 lines kept, they run from update 252
  // to update 301.
  EXPECT_EQ(lines.front(), "update " + std::to_string(302 - lines.size()) + ": empty, nothing committed");
}

}  // namespace
