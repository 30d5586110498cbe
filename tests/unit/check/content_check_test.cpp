// content_check_test.cpp: every finding from sources built per case, and silence for clean content.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "check/content_check.h"
#include "picture_fixtures.h"

namespace pictavo::check {
namespace {

using test::Bytes;
using test::MakeBitmap;
using test::MakeJpeg;

// Length of one screen slot; screen blocks are built in whole multiples of it, so three screens
// make a 153,600-byte set.
constexpr std::size_t kSlot = 51200;
// Largest start image a package holds; the clean test pads the start image to exactly this length,
// and one byte more is the too-large case.
constexpr std::size_t kStartBlock = 154624;

// Sources are made inside a fresh folder; names in expectations are relative to it.
struct Sources {
  // Held by reference, so the TempDir must outlive the Sources; each test keeps both in the same
  // scope.
  const test::TempDir& dir;
  // Starts empty; each case's make function fills in only the paths it tests, and the others stay
  // empty.
  CheckInputs inputs;

  // Returns the full path so callers can store it straight into inputs.
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::string path = dir.Join(name);
    test::WriteBytes(path, bytes);
    return path;
  }
  // A screen folder "screens" holding the given files.
  void Screens(const std::vector<std::pair<std::string, Bytes>>& files) {
    // The folder must exist before any file is written into it.
    test::MakeDirectory(dir.Join("screens"));
    for (const auto& file : files) Write("screens/" + file.first, file.second);
    inputs.screenFolder = dir.Join("screens");
  }
  // Always named "package.bin", which is the name every package expectation uses.
  void Package(const Bytes& bytes) { inputs.packagePath = Write("package.bin", bytes); }
};

// "severity code file", the file relative to the case's folder with '/' as separator; "a|b" in an
// expectation accepts either file (the folder search decides which of two same-numbered files is used),
// and "{long}" stands for LongFolderName.
std::string Describe(const Finding& finding, const std::string& root) {
  // Both paths are normalised to '/', then the root plus one separator is cut off when the file
  // starts with it; a file outside the root, or the root itself, is kept whole. For example, root
  // "/tmp/a" and file "/tmp/a\screens\01.jpg" give "screens/01.jpg".
  std::string file = finding.file;
  std::replace(file.begin(), file.end(), '\\', '/');
  std::string base = root;
  std::replace(base.begin(), base.end(), '\\', '/');
  if (file.compare(0, base.size() + 1, base + "/") == 0) file = file.substr(base.size() + 1);
  return std::string(SeverityName(finding.severity)) + " " + finding.code + " " + file;
}

// With a bar, the text before it is one full alternative, and the other is everything up to the
// last space before the bar plus what follows the bar. For example, "warning screen-duplicate
// screens/01a.jpg|screens/01b.jpg" accepts both "warning screen-duplicate screens/01a.jpg" and
// "warning screen-duplicate screens/01b.jpg".
bool Matches(const std::string& expected, const std::string& actual) {
  std::size_t bar = expected.find('|');
  if (bar == std::string::npos) return expected == actual;
  std::size_t lastSpace = expected.rfind(' ', bar);
  std::string head = expected.substr(0, lastSpace + 1);
  return actual == expected.substr(0, bar) || actual == head + expected.substr(bar + 1);
}

// Half of a 32×24 JPEG: it still opens with SOI but has lost its EOI.
Bytes TruncatedJpeg() {
  Bytes jpeg = MakeJpeg(32, 24);
  jpeg.resize(jpeg.size() / 2);
  // One trailing 0xFF is removed because MakeScreenBlock fills the rest of a slot with 0xFF, and
  // the package case puts this picture into a slot.
  if (jpeg.back() == 0xFF) jpeg.pop_back();
  return jpeg;
}

// A JPEG cut inside its picture data and closed with EOI: markers right, data short.
Bytes CutShortJpeg() {
  Bytes jpeg = MakeJpeg(64, 64);
  jpeg.resize(jpeg.size() * 2 / 3);
  while (jpeg.back() == 0xFF) jpeg.pop_back();
  jpeg.push_back(0xFF);
  jpeg.push_back(0xD9);
  return jpeg;
}

// A real picture whose frame header claims a size too large to decode.
Bytes HugeClaimJpeg() {
  Bytes jpeg = MakeJpeg(8, 8);
  // Searches for the SOF0 marker; i + 8 < size keeps the four writes in range. Bytes i+2..i+3 are
  // the segment length and i+4 the sample precision, so height sits at i+5..i+6 and width at
  // i+7..i+8, big-endian. If no SOF0 is found, the picture stays as encoded.
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = 0x0F;  // height 4000
      jpeg[i + 6] = 0xA0;
      jpeg[i + 7] = 0x0F;  // width 4000
      jpeg[i + 8] = 0xA0;
      break;
    }
  }
  return jpeg;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// At 24 bits, each 100-pixel row takes (100×24+31)/32×4 = 300 bytes, so the file is 54 header
// bytes plus 24,000 pixel bytes, 24,054 in all, far below kStartBlock.
Bytes ValidStart() { return MakeBitmap(100, 80, 24); }

// Cases with needsDecoder run only when RealJpegs(); expected holds "severity code file" strings
// as Describe writes them, and they are matched in any order.
struct Case {
  const char* name;
  bool needsDecoder;
  std::function<void(Sources&)> make;
  std::vector<std::string> expected;
};

// A folder name that makes the folder's full path 240 characters long inside dir.
std::string LongFolderName(const test::TempDir& dir) { return std::string(239 - dir.path().size(), 'f'); }

std::vector<Case> Cases() {
  // One 32×24 baseline JPEG is captured by value into each lambda that needs a good picture.
  const Bytes jpeg = MakeJpeg(32, 24);
  std::vector<Case> cases = {
      {"user image missing", false, [](Sources& s) { s.inputs.userImagePath = s.dir.Join("none.bin"); },
       {"error user-unreadable none.bin"}},
      {"user image empty", false, [](Sources& s) { s.inputs.userImagePath = s.Write("user.bin", {}); },
       {"warning user-empty user.bin"}},
      {"start image missing", false, [](Sources& s) { s.inputs.startImagePath = s.dir.Join("none.bmp"); },
       {"error start-unreadable none.bmp"}},
      {"start image empty", false, [](Sources& s) { s.inputs.startImagePath = s.Write("start.bmp", {}); },
       {"error start-empty start.bmp"}},
      {"start image one byte over its block", false,
       [](Sources& s) {
         Bytes big = ValidStart();
         // Pads with zeros to one byte past kStartBlock, while the bitmap header inside still
         // describes 100×80.
         big.resize(kStartBlock + 1, 0);
         s.inputs.startImagePath = s.Write("start.bmp", big);
       },
       {"error start-too-large start.bmp"}},
      {"start image that is no bitmap", false,
       [jpeg](Sources& s) { s.inputs.startImagePath = s.Write("start.bmp", jpeg); },
       {"warning start-not-bitmap start.bmp"}},
      {"start bitmap cut short", false,
       [](Sources& s) {
         Bytes bitmap = ValidStart();
         // Drops 100 pixel bytes, so the header's file size of 24,054 exceeds the 23,954 bytes
         // present.
         bitmap.resize(bitmap.size() - 100);
         s.inputs.startImagePath = s.Write("start.bmp", bitmap);
       },
       {"warning start-bitmap-truncated start.bmp"}},
      {"screen folder without jpg files", false, [](Sources& s) { s.Screens({{"00.png", Text("png")}}); },
       {"warning screen-not-taken screens/00.png", "error screen-none screens"}},
      {"screen folder path too long to search", false,
       [](Sources& s) { s.inputs.screenFolder = s.dir.Join(std::string(1100, 'x')); },
       {"error screen-folder-unreadable " + std::string(1100, 'x')}},
      {"files the pattern does not take", false,
       [jpeg](Sources& s) { s.Screens({{"00.jpg", jpeg}, {"01.jpeg", jpeg}, {"notes.txt", Text("n")}}); },
       {"warning screen-not-taken screens/01.jpeg", "warning screen-not-taken screens/notes.txt"}},
      {"gap in the numbering", false,
       [jpeg](Sources& s) { s.Screens({{"00.jpg", jpeg}, {"01.jpg", jpeg}, {"03.jpg", jpeg}, {"04.jpg", jpeg}}); },
       {"warning screen-gap screens", "warning screen-left-out screens/03.jpg",
        "warning screen-left-out screens/04.jpg"}},
      {"no file numbered 00", false,
       [jpeg](Sources& s) { s.Screens({{"01.jpg", jpeg}, {"02.jpg", jpeg}}); }, {"error screen-gap screens"}},
      {"screen file larger than a slot", false,
       [jpeg](Sources& s) {
         Bytes big = jpeg;
         // The zeros go in right after SOI, so the file keeps its markers at both ends and grows
         // to exactly kSlot + 1 bytes; the expectation then has 02.jpg left out after the
         // oversized 01.
         big.insert(big.begin() + 2, kSlot + 1 - big.size(), 0x00);
         s.Screens({{"00.jpg", jpeg}, {"01.jpg", big}, {"02.jpg", jpeg}});
       },
       {"error screen-too-large screens/01.jpg", "warning screen-left-out screens/02.jpg"}},
      {"two files for one index", false,
       [jpeg](Sources& s) { s.Screens({{"00.jpg", jpeg}, {"01a.jpg", jpeg}, {"01b.jpg", jpeg}}); },
       {"warning screen-duplicate screens/01a.jpg|screens/01b.jpg"}},
      {"name without an index", false,
       [jpeg](Sources& s) { s.Screens({{"00.jpg", jpeg}, {"logo.jpg", jpeg}}); },
       {"warning screen-unnumbered screens/logo.jpg"}},
      {"empty screen file", false,
       [jpeg](Sources& s) { s.Screens({{"00.jpg", jpeg}, {"01.jpg", {}}, {"02.jpg", jpeg}}); },
       {"warning screen-empty-slot screens/01.jpg"}},
      {"screen file that is no JPEG", false,
       [jpeg](Sources& s) { s.Screens({{"00.jpg", jpeg}, {"01.jpg", Text("not a picture")}}); },
       {"error jpeg-no-soi screens/01.jpg"}},
      {"truncated screen file", false,
       [jpeg](Sources& s) { s.Screens({{"00.jpg", jpeg}, {"01.jpg", TruncatedJpeg()}}); },
       {"error jpeg-no-eoi screens/01.jpg"}},
      {"markers around no picture", true,
       [jpeg](Sources& s) {
         // SOI, four bytes, EOI: the marker checks pass, so only decoding can find the fault,
         // which is why needsDecoder is set.
         Bytes fake = {0xFF, 0xD8, 1, 2, 3, 4, 0xFF, 0xD9};
         s.Screens({{"00.jpg", jpeg}, {"01.jpg", fake}});
       },
       {"error jpeg-decode-error screens/01.jpg"}},
      {"picture data cut short", true, [jpeg](Sources& s) { s.Screens({{"00.jpg", CutShortJpeg()}}); },
       {"error jpeg-corrupt-data screens/00.jpg"}},
      {"progressive screen", true,
       [jpeg](Sources& s) { s.Screens({{"00.jpg", jpeg}, {"01.jpg", MakeJpeg(32, 24, true)}}); },
       {"warning jpeg-progressive screens/01.jpg"}},
      {"screens of different sizes", true,
       [jpeg](Sources& s) { s.Screens({{"00.jpg", jpeg}, {"01.jpg", MakeJpeg(40, 24)}}); },
       {"warning jpeg-size-differs screens/01.jpg"}},
      {"picture too large to decode", true, [](Sources& s) { s.Screens({{"00.jpg", HugeClaimJpeg()}}); },
       {"warning jpeg-not-decoded screens/00.jpg"}},
      {"picture of more scans than any real one", true,
       [](Sources& s) { s.Screens({{"00.jpg", test::MakeManyScanJpeg()}}); },
       {"warning jpeg-not-decoded screens/00.jpg", "warning jpeg-progressive screens/00.jpg"}},
      {"package missing", false, [](Sources& s) { s.inputs.packagePath = s.dir.Join("none.bin"); },
       {"error package-unreadable none.bin"}},
      {"package empty", false, [](Sources& s) { s.Package({}); }, {"error package-empty package.bin"}},
      {"package shorter than its header", false, [](Sources& s) { s.Package(Bytes(11, 0)); },
       {"error package-too-short package.bin"}},
      {"package start length over its block", false,
       [](Sources& s) { s.Package(test::MakePackage(Text("u"), Bytes(kStartBlock + 1, 0x42), {})); },
       {"error package-start-too-large package.bin"}},
      {"package lengths past its end", false,
       [jpeg](Sources& s) {
         // Removing the last byte makes the three header lengths add up to one byte past the end
         // of the file.
         Bytes package = test::MakePackage(Text("user"), ValidStart(), test::MakeScreenBlock({jpeg}));
         package.pop_back();
         s.Package(package);
       },
       {"error package-past-end package.bin"}},
      {"package with bytes after its payloads", false,
       [jpeg](Sources& s) {
         // One byte beyond the last payload, which the header lengths do not cover.
         Bytes package = test::MakePackage(Text("user"), ValidStart(), test::MakeScreenBlock({jpeg}));
         package.push_back(0);
         s.Package(package);
       },
       {"warning package-trailing-bytes package.bin"}},
      {"package without start image", false,
       [jpeg](Sources& s) { s.Package(test::MakePackage(Text("user"), {}, test::MakeScreenBlock({jpeg}))); },
       {"warning package-start-empty package.bin"}},
      {"package with empty user image and screen set", false,
       [](Sources& s) { s.Package(test::MakePackage({}, ValidStart(), {})); },
       {"warning user-empty package.bin", "warning package-screens-empty package.bin"}},
      {"package screen set not in whole slots, its start image no bitmap", false,
       [jpeg](Sources& s) {
         // One picture in a full slot, resized to kSlot + 10 so that ten 0xFF bytes form a partial
         // second slot.
         Bytes screens = test::MakeScreenBlock({jpeg});
         screens.resize(kSlot + 10, 0xFF);
         // Using "no bitmap" as the start image adds start-not-bitmap to the findings of the same
         // package.
         s.Package(test::MakePackage(Text("user"), Text("no bitmap"), screens));
       },
       {"warning package-partial-slot package.bin", "warning start-not-bitmap package.bin",
        "warning screen-empty-slot package.bin"}},
      {"package slots checked like a folder's", false,
       [jpeg](Sources& s) {
         // TruncatedJpeg sits in the second slot; the package must give the same jpeg-no-eoi that
         // the file would give in a folder.
         s.Package(test::MakePackage(Text("user"), ValidStart(), test::MakeScreenBlock({jpeg, TruncatedJpeg()})));
       },
       {"error jpeg-no-eoi package.bin"}},
      {"package together with a single source", false,
       [](Sources& s) {
         // A user image path alongside a package gives inputs-mixed, reported against the package.
         s.inputs.userImagePath = s.Write("user.bin", Text("user"));
         s.Package(test::MakePackage(Text("user"), ValidStart(), {}));
       },
       {"error inputs-mixed package.bin"}},
  };
#ifndef _WIN32  // Windows itself refuses such paths before the tool sees them
  cases.push_back({"screen file whose path is too long for the tool", false,
                   [jpeg](Sources& s) {
                     // A folder path of 240 characters: 00.jpg fits the 255 the tool takes, the next does not.
                     const std::string folder = LongFolderName(s.dir);
                     // With a 240-character folder, the paths of 00.jpg and 02.jpg come to 247
                     // characters and that of 01-with-a-longer-name.jpg to 266.
                     test::MakeDirectory(s.dir.Join(folder));
                     s.Write(folder + "/00.jpg", jpeg);
                     s.Write(folder + "/01-with-a-longer-name.jpg", jpeg);
                     s.Write(folder + "/02.jpg", jpeg);
                     s.inputs.screenFolder = s.dir.Join(folder);
                   },
                   {"error screen-unreadable {long}/01-with-a-longer-name.jpg",
                    "warning screen-left-out {long}/02.jpg"}});
#endif
  return cases;
}

TEST(ContentCheck, EachFaultGivesItsFindingsAndNoOther) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Such cases are skipped, not failed, in builds whose MakeJpeg produces no real picture data.
    if (c.needsDecoder && !test::RealJpegs()) continue;
    // A fresh folder per case, so no case sees another case's files.
    test::TempDir dir;
    Sources sources{dir, {}};
    c.make(sources);
    CheckReport report = CheckSources(sources.inputs);
    std::vector<std::string> actual;
    for (const Finding& finding : report.findings) {
      actual.push_back(Describe(finding, dir.path()));
      // Every finding must carry a message, whatever its code.
      EXPECT_FALSE(finding.message.empty()) << actual.back();
    }
    // Marks findings already matched, so each finding answers at most one expectation, and an
    // expectation listed twice needs two findings.
    std::vector<bool> used(actual.size(), false);
    for (std::string expected : c.expected) {
      std::size_t placeholder = expected.find("{long}");
      // 6 is the length of "{long}"; the real name depends on how long this case's folder path is.
      if (placeholder != std::string::npos) expected.replace(placeholder, 6, LongFolderName(dir));
      auto hit = std::find_if(actual.begin(), actual.end(), [&](const std::string& a) {
        // a refers into actual itself, so its address minus data() is its index.
        return !used[&a - actual.data()] && Matches(expected, a);
      });
      if (hit == actual.end()) {
        ADD_FAILURE() << "missing: " << expected;
      } else {
        used[hit - actual.begin()] = true;
      }
    }
    // actual was built in the order of report.findings, so index i names the same finding in both.
    for (std::size_t i = 0; i < actual.size(); ++i) {
      if (!used[i]) ADD_FAILURE() << "unexpected: " << actual[i] << " (" << report.findings[i].message << ")";
    }
  }
}

// A user image, a bitmap start image and three screens of one size; the same again as one package.
TEST(ContentCheck, CleanContentIsSilentAndSummarised) {
  test::TempDir dir;
  Sources sources{dir, {}};
  // 3,000 bytes of user image content, used unchanged in both runs.
  const Bytes user = test::Pattern(3000);
  const Bytes start = ValidStart();
  const std::vector<Bytes> pictures = {MakeJpeg(48, 32), MakeJpeg(48, 32), MakeJpeg(48, 32)};
  sources.inputs.userImagePath = sources.Write("user.bin", user);
  sources.inputs.startImagePath = sources.Write("start.bmp", start);
  sources.Screens({{"00.jpg", pictures[0]}, {"01.jpg", pictures[1]}, {"02.jpg", pictures[2]}});

  CheckReport single = CheckSources(sources.inputs);
  Bytes paddedStart = start;
  // In the package the start payload fills its whole block, padded with 0xFF as pack produces it,
  // while the bitmap header still reads 100×80.
  paddedStart.resize(kStartBlock, 0xFF);
  // A separate CheckInputs holding only the package, since a package together with single sources
  // is an inputs-mixed error.
  CheckInputs packageOnly;
  packageOnly.packagePath =
      sources.Write("package.bin", test::MakePackage(user, paddedStart, test::MakeScreenBlock(pictures)));
  CheckReport package = CheckSources(packageOnly);

  for (const CheckReport* report : {&single, &package}) {
    SCOPED_TRACE(report == &single ? "single sources" : "package");
    // Clean content must give no finding of any severity.
    for (const Finding& finding : report->findings) ADD_FAILURE() << Describe(finding, dir.path());
    const LoadSummary& summary = report->summary;
    EXPECT_TRUE(summary.userImage.loads);
    EXPECT_EQ(summary.userImage.length, user.size());
    EXPECT_TRUE(summary.startImage.loads);
    // The single file reports its own 24,054 bytes, and the package reports the full 154,624-byte
    // block.
    EXPECT_EQ(summary.startImage.length, report == &single ? start.size() : kStartBlock);
    EXPECT_TRUE(summary.startBitmap.isBitmap);
    EXPECT_EQ(summary.startBitmap.width, 100);
    EXPECT_EQ(summary.startBitmap.height, 80);
    EXPECT_EQ(summary.startBitmap.bitsPerPixel, 24);
    EXPECT_TRUE(summary.screenSet.loads);
    // The folder's screens are counted in whole slots too: 3 × 51,200 = 153,600 in both runs.
    EXPECT_EQ(summary.screenSet.length, 3 * kSlot);
    // Decoding is reported, and each slot counted as decoded, exactly when the build encodes real
    // JPEGs.
    EXPECT_EQ(summary.jpegDecoding, test::RealJpegs());
    ASSERT_EQ(summary.slots.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(summary.slots[i].index, static_cast<int>(i));
      EXPECT_EQ(summary.slots[i].contentLength, pictures[i].size());
      EXPECT_EQ(summary.slots[i].decoded, test::RealJpegs());
      if (test::RealJpegs()) {
        EXPECT_EQ(summary.slots[i].width, 48);
        EXPECT_EQ(summary.slots[i].height, 32);
        EXPECT_FALSE(summary.slots[i].progressive);
      }
    }
  }
#ifdef _WIN32
  // The slot's file keeps the platform's separator, unlike the normalised strings from Describe.
  EXPECT_EQ(single.summary.slots[1].file, dir.Join("screens") + "\\01.jpg");
#else
  EXPECT_EQ(single.summary.slots[1].file, dir.Join("screens") + "/01.jpg");
#endif
  // Only the package run has a package to report on.
  EXPECT_TRUE(package.summary.package.loads);
}

}  // namespace
}  // namespace pictavo::check
