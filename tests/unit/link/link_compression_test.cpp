// link_compression_test.cpp: deflated units between the library and the reference terminal: what the
// terminal commits is byte for byte the same with and without them, a damaged deflated unit is repaired,
// and a terminal that does not offer them gets plain units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QorvaViaDev.h"
#include "link_test_support.h"
#include "support/sample_content.h"

namespace {

using linktest::InProcessTerminal;
using linktest::ReadFileBytes;
using linktest::TempDir;
using linktest::Upload;

struct Committed {
  std::vector<std::uint8_t> payload;
  std::vector<std::uint8_t> bitmap;
  terminal::TerminalStats stats;
  bool ok = false;
};

Committed UploadTo(long blockCommand, const std::vector<std::uint8_t>& content, const std::vector<std::string>& args) {
  Committed c;
  TempDir dir;
  InProcessTerminal terminal(dir.File("out"), args);
  if (!terminal.started()) return c;
  const std::string ini = dir.File("Pictavo.ini");
  linktest::WriteTcpSettings(ini, terminal.port());
  CQorvaViaDev device(ini.c_str());
  const auto r = Upload(device, blockCommand, content);
  c.stats = terminal.Stop();
  c.ok = r.enable == 1;
  const char* file = blockCommand == 33 ? "out/start-image.bin" : "out/user-image.bin";
  c.payload = ReadFileBytes(dir.File(file));
  c.bitmap = ReadFileBytes(dir.File("out/start-image.bmp"));
  return c;
}

TEST(DeflatedUnits, CommitTheSameContentWithAndWithout) {
  struct Case {
    const char* kind;
    long blockCommand;
    std::size_t length;
    std::vector<std::string> faults;
    bool deflates;  // whether the content gives units worth deflating
  };
  const Case cases[] = {
      {"padded bitmap", 33, 154624, {}, true},
      {"text", 35, 1200000, {}, true},
      {"random", 35, 700000, {}, false},
      {"text", 35, 1200000, {"--corrupt", "data:2"}, true},  // a damaged deflated unit is sent again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.faults.empty() ? "" : ", damaged"));
    const auto content = linktest::SampleContent(c.kind, c.length, 7);
    std::vector<std::string> plainArgs = c.faults;
    plainArgs.push_back("--no-compression");
    const Committed deflated = UploadTo(c.blockCommand, content, c.faults);
    const Committed plain = UploadTo(c.blockCommand, content, plainArgs);
    ASSERT_TRUE(deflated.ok);
    ASSERT_TRUE(plain.ok);
    EXPECT_TRUE(deflated.payload == content);
    EXPECT_TRUE(plain.payload == content);
    EXPECT_TRUE(deflated.bitmap == plain.bitmap);
    if (c.blockCommand == 33) {
      EXPECT_EQ(deflated.bitmap.size(), 54u + 200 * 100 * 3);
    }
    // The terminal that did not offer it never got a deflated unit; the other did, where it pays.
    EXPECT_EQ(plain.stats.inflatingFrames, 0u);
    EXPECT_EQ(deflated.stats.inflatingFrames > 0, c.deflates);
    if (!c.faults.empty()) {
      EXPECT_EQ(deflated.stats.damagedFrames, 1u);
    }
  }
}

}  // namespace
