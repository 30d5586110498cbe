// cli_files_test.cpp: pack, inspect and unpack on real JPEG files and a real bitmap, and the exit code
// and message of each kind of bad input.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>

#include "cli_fixture.h"

namespace pictavo::clitest {
namespace {

using test::Bytes;

std::string Crc(const Bytes& bytes) {
  char text[16];
  // zlib CRC-32 from seed 0, printed as eight lowercase hex digits, the form compared against the
  // crc32 fields of the inspect JSON.
  std::snprintf(text, sizeof text, "%08lx", crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
  return text;
}

// The screen set as the window packs it: one JPEG per 51,200-byte slot, 0xFF after it.
Bytes ScreenSet(const std::vector<Bytes>& jpegs) {
  // Built independently of the tool so the round trip compares against a known layout: picture i
  // at i × 51,200, the remainder 0xFF.
  Bytes set(jpegs.size() * 51200, 0xFF);
  for (std::size_t i = 0; i < jpegs.size(); ++i) std::copy(jpegs[i].begin(), jpegs[i].end(), set.begin() + i * 51200);
  return set;
}

TEST(CliFiles, PackInspectUnpackRoundTrip) {
  test::TempDir dir;
  // Going by the expectations below, these sources hold a 70,000-byte user image, a 64×48 24-bit
  // start bitmap and three screen JPEGs.
  Sources s = MakeSources(dir, 70000, 3);
  const std::string package = dir.Join("all.bin");

  CliRun pack = RunCli({"pack", "--user", s.user, "--start", s.start, "--screens", s.screens, "-o", package});
  ASSERT_EQ(pack.code, 0) << pack.err;
  Bytes start = test::ReadBytes(s.start);
  // pack pads the start image with 0xFF to its full 154,624-byte block, so the expected payload is
  // padded the same way.
  start.resize(154624, 0xFF);
  const Bytes user = test::ReadBytes(s.user), screens = ScreenSet(s.jpegs);

  CliRun inspect = RunCli({"inspect", package, "--json"});
  ASSERT_EQ(inspect.code, 0) << inspect.err;
  nlohmann::json report = inspect.Json();
  ASSERT_TRUE(report.is_object()) << inspect.out;
  EXPECT_EQ(report["header"]["user_image"], 70000);
  EXPECT_EQ(report["header"]["start_image"], 154624);
  EXPECT_EQ(report["header"]["screen_set"], 3 * 51200);
  // Index i of payloads corresponds to user, start and screens, in that order.
  const Bytes* expected[] = {&user, &start, &screens};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(report["payloads"][i]["length"], expected[i]->size()) << i;
    EXPECT_EQ(report["payloads"][i]["crc32"], Crc(*expected[i])) << i;
  }
  EXPECT_EQ(report["start_image_bitmap"]["width"], 64);
  EXPECT_EQ(report["start_image_bitmap"]["height"], 48);
  EXPECT_EQ(report["start_image_bitmap"]["bits_per_pixel"], 24);
  ASSERT_EQ(report["slots"].size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // bytes_used is the picture's own length, without the 0xFF fill after it.
    EXPECT_EQ(report["slots"][i]["bytes_used"], s.jpegs[i].size());
    EXPECT_TRUE(report["slots"][i]["jpeg"].get<bool>());
  }

  const std::string out = dir.Join("out");
  CliRun unpack = RunCli({"unpack", package, "-o", out});
  ASSERT_EQ(unpack.code, 0) << unpack.err;
  EXPECT_EQ(test::Names(out), (std::set<std::string>{"user-image.bin", "start-image.bin", "screen-set.bin", "00.jpg",
                                                     "01.jpg", "02.jpg"}));
  EXPECT_EQ(test::ReadBytes(out + "/user-image.bin"), user);
  EXPECT_EQ(test::ReadBytes(out + "/start-image.bin"), start);
  EXPECT_EQ(test::ReadBytes(out + "/screen-set.bin"), screens);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(test::ReadBytes(out + "/0" + std::to_string(i) + ".jpg"), s.jpegs[i]) << i;

  // Packing the unpacked screens again gives the same package.
  CliRun again = RunCli({"pack", "--user", out + "/user-image.bin", "--start", s.start, "--screens", out, "-o",
                         dir.Join("again.bin")});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(test::ReadBytes(dir.Join("again.bin")), test::ReadBytes(package));
}

TEST(CliFiles, InspectingAScreenFolderTellsWhatEndsTheSet) {
  test::TempDir dir;
  Sources s = MakeSources(dir, 10, 2);
  test::WriteBytes(s.screens + "/03.jpg", MakeJpeg(16, 16, 3));  // index 02 is missing
  CliRun run = RunCli({"inspect", s.screens, "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  nlohmann::json report = run.Json();
  // All three *.jpg files are counted, but only 00 and 01 become slots, because the set ends where
  // index 02 is missing.
  EXPECT_EQ(report["jpg_files"], 3);
  EXPECT_EQ(report["slots"].size(), 2u);
  EXPECT_NE(report["set_ends"].get<std::string>().find("index 02"), std::string::npos) << report.dump();

  // Now 02 exists but is one byte over a slot, so the set ends there for a different reason, which
  // the plain-text output names; inspect still exits 0.
  test::WriteBytes(s.screens + "/02.jpg", Bytes(51201, 0x11));  // larger than a slot
  run = RunCli({"inspect", s.screens});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("index 02: its file is larger than 51,200 bytes"), std::string::npos) << run.out;
}

TEST(CliFiles, BadUsageAndBadInputEndWithTheirCodeAndSayWhy) {
  test::TempDir dir;
  Sources s = MakeSources(dir, 100, 1);
  // big.bmp is one byte over the start block, and short.bin is one byte short of the 12-byte
  // package header.
  test::WriteBytes(dir.Join("big.bmp"), Bytes(154625, 1));
  test::WriteBytes(dir.Join("short.bin"), Bytes(11, 0));
  test::MakeDirectory(dir.Join("empty"));
  const std::string out = dir.Join("x.bin");
  // Going by the cases below, code is 2 for bad usage, 3 for bad input and 6 when the output
  // cannot be written.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string message;  // part of standard error
  } cases[] = {
      {"no subcommand", {}, 2, "pictavo: bad usage:"},
      {"pack without --user", {"pack", "--start", s.start, "--screens", s.screens, "-o", out}, 2, "--user"},
      {"unknown option", {"inspect", out, "--frob"}, 2, "pictavo: bad usage:"},
      {"missing user image", {"pack", "--user", dir.Join("none.bin"), "--start", s.start, "--screens", s.screens, "-o", out},
       3, "pictavo: " + dir.Join("none.bin") + ": cannot be opened"},
      {"start image too large", {"pack", "--user", s.user, "--start", dir.Join("big.bmp"), "--screens", s.screens, "-o", out},
       3, "154625 bytes; a start image holds at most 154,624"},
      {"no screens", {"pack", "--user", s.user, "--start", s.start, "--screens", dir.Join("empty"), "-o", out}, 3,
       "holds no *.jpg file"},
      {"not a package file", {"unpack", dir.Join("short.bin"), "-o", dir.Join("o")}, 3, "is no package file"},
      {"output folder missing", {"pack", "--user", s.user, "--start", s.start, "--screens", s.screens, "-o",
                                 dir.Join("no/x.bin")}, 6, "cannot be written"},
      {"check: nothing given", {"check"}, 2, "nothing to check"},
      {"write: both modes", {"write", "--package", out, "--user", s.user}, 2, "not both"},
      {"write: bad --to", {"write", "--user", s.user, "--to", "udp:1"}, 2, "expected tcp:HOST:PORT"},
      {"write: bad port", {"write", "--user", s.user, "--to", "tcp:localhost:99999"}, 2, "1 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliRun run = RunCli(c.args);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Every pack case above fails before writing, so x.bin must not exist afterwards.
  EXPECT_FALSE(test::Exists(out)) << "nothing written for a failed pack";
}

TEST(CliFiles, HelpShowsAnExampleOnEverySubcommandAndVersionAnswers) {
  for (const char* command : {"pack", "unpack", "inspect", "check", "write"}) {
    SCOPED_TRACE(command);
    CliRun run = RunCli({command, "--help"});
    EXPECT_EQ(run.code, 0);
    // Each help text must contain an example line that starts with its own subcommand.
    EXPECT_NE(run.out.find(std::string("Example:\n  pictavo ") + command), std::string::npos) << run.out;
  }
  CliRun version = RunCli({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_FALSE(version.out.empty());
}

TEST(CliFiles, CheckReportsWhatLoadingFinds) {
  test::TempDir dir;
  Sources s = MakeSources(dir, 100, 2);
  CliRun clean = RunCli({"check", "--user", s.user, "--start", s.start, "--screens", s.screens, "--json"});
  EXPECT_EQ(clean.code, 0) << clean.err;
  EXPECT_EQ(clean.Json()["findings"].size(), 0u) << clean.out;

  test::WriteBytes(s.screens + "/05.jpg", MakeJpeg(8, 8, 1));  // after a gap: never placed
  // No start image is given and the user image is missing; that error makes check end with code 3.
  CliRun found = RunCli({"check", "--user", dir.Join("none.bin"), "--screens", s.screens, "--json"});
  EXPECT_EQ(found.code, 3);
  std::map<std::string, std::string> severityOf, fileOf;
  const nlohmann::json report = found.Json();
  for (const nlohmann::json& f : report["findings"]) {
    // Keyed by code, so a later finding with the same code overwrites an earlier one.
    severityOf[f["code"]] = f["severity"];
    fileOf[f["code"]] = f["file"];
  }
  EXPECT_EQ(severityOf["user-unreadable"], "error") << found.out;
  EXPECT_EQ(fileOf["user-unreadable"], dir.Join("none.bin"));
  EXPECT_EQ(severityOf["screen-left-out"], "warning") << found.out;
  EXPECT_NE(fileOf["screen-left-out"].find("05.jpg"), std::string::npos);
  // The screen set still loads despite the findings on the other inputs.
  EXPECT_EQ(report["would_load"]["screen_set"]["loads"], true);
}

}  // namespace
}  // namespace pictavo::clitest
