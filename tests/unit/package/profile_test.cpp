// profile_test.cpp: the settings file rules, the same on the system's functions and on our own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/profile.h"
#include "support/test_files.h"

namespace pictavo {
namespace {

// Filling the buffer with 0x01 means the NUL check proves that GetProfileText wrote a terminator
// at the returned length. The returned length must stay below capacity, and the string is cut at
// it.
std::string Read(const std::string& file, const char* section, const char* key, std::uint32_t capacity = 260,
                 const char* fallback = "") {
  std::string buffer(capacity, '\x01');
  std::uint32_t length = GetProfileText(section, key, fallback, &buffer[0], capacity, file.c_str());
  EXPECT_LT(length, capacity);
  EXPECT_EQ(buffer[length], '\0') << "ended with a NUL";
  return buffer.substr(0, length);
}

TEST(Profile, AMissingFileSectionOrKeyGivesTheFallback) {
  test::TempDir dir;
  const std::string file = dir.Join("settings.ini");
  // With no file at all, the fallback comes back as given, even when it is empty.
  EXPECT_EQ(Read(file, "TYPE", "ROOTPATH", 256, "none"), "none");
  EXPECT_EQ(Read(file, "TYPE", "ROOTPATH", 256, ""), "");
  // ROOTPATH exists only in another section, and TYPE lacks it, so both lookups below must fall
  // back.
  test::WriteText(file, "[OTHER]\r\nROOTPATH=elsewhere\r\n[TYPE]\r\nSCREENPATH=x\r\n");
  EXPECT_EQ(Read(file, "TYPE", "ROOTPATH", 256, "none"), "none");
  EXPECT_EQ(Read(file, "MISSING", "SCREENPATH", 256, "none"), "none");
  EXPECT_FALSE(test::Exists(dir.Join("never.ini")));
  EXPECT_EQ(Read(dir.Join("never.ini"), "TYPE", "ROOTPATH"), "");
  // Reading a missing file must not create it.
  EXPECT_FALSE(test::Exists(dir.Join("never.ini"))) << "reading creates nothing";
}

TEST(Profile, ReadsWhatWasWrittenAndCreatesTheSectionInWriteOrder) {
  test::TempDir dir;
  const std::string file = dir.Join("settings.ini");
  const char* keys[] = {"ROOTPATH", "USERIMAGEPATH", "STARTBMPPATH", "SCREENROOTPATH", "SCREENPATH", "LOADFILEPATH"};
  for (const char* key : keys) {
    // Keys starting with 'S' (STARTBMPPATH, SCREENROOTPATH, SCREENPATH) get a path with a space in
    // it, and the others an empty value. The first write creates both the file and the section.
    ASSERT_EQ(WriteProfileText("TYPE", key, key[0] == 'S' ? "C:\\screens\\set 1" : "", file.c_str()), 1);
  }
  // Rewriting a key that already exists must replace its line; the single-occurrence check at the
  // end proves no second line was added.
  ASSERT_EQ(WriteProfileText("TYPE", "ROOTPATH", "D:\\root", file.c_str()), 1) << "rewrite in place";

  EXPECT_EQ(Read(file, "TYPE", "ROOTPATH"), "D:\\root");
  EXPECT_EQ(Read(file, "type", "screenpath"), "C:\\screens\\set 1") << "names ignore letter case";
  // A key written with an empty value is found, so "" comes back rather than the fallback.
  EXPECT_EQ(Read(file, "TYPE", "LOADFILEPATH", 260, "fallback"), "") << "an empty value is a value";

  const std::string text = test::ReadText(file);
  // The first key line must follow the section header, and each later key must follow the key
  // written before it.
  std::size_t previous = text.find("[TYPE]\r\n");
  ASSERT_NE(previous, std::string::npos) << text;
  for (const char* key : keys) {
    // The leading CRLF anchors each key at a line start, so searching for ROOTPATH cannot match
    // inside SCREENROOTPATH.
    std::size_t at = text.find(std::string("\r\n") + key + "=");
    ASSERT_NE(at, std::string::npos) << key << " in\n" << text;
    EXPECT_GT(at, previous) << key << " stands after the one written before it";
    previous = at;
  }
  // Equal first and last positions mean exactly one ROOTPATH line.
  EXPECT_EQ(text.find("\r\nROOTPATH="), text.rfind("\r\nROOTPATH=")) << "a key is written once:\n" << text;
}

TEST(Profile, ALongValueIsCutToTheCapacity) {
  test::TempDir dir;
  const std::string file = dir.Join("long.ini");
  std::string longValue;
  // A 300-character value cycling through a to z, so any cut point can be told from the text.
  for (int i = 0; i < 300; ++i) longValue += static_cast<char>('a' + i % 26);
  test::WriteText(file, "[TYPE]\r\nROOTPATH=" + longValue + "\r\nLOADFILEPATH=" + longValue + "\r\n");
  // The capacity includes the NUL: 256 yields 255 characters and 260 yields 259.
  EXPECT_EQ(Read(file, "TYPE", "ROOTPATH", 256), longValue.substr(0, 255));
  EXPECT_EQ(Read(file, "TYPE", "LOADFILEPATH", 260), longValue.substr(0, 259));
}

TEST(Profile, BlanksAroundAValueAndOnePairOfQuotesAreRemoved) {
  test::TempDir dir;
  const std::string file = dir.Join("quotes.ini");
  test::WriteText(file,
                  "[TYPE]\r\n"
                  "PLAIN=  C:\\a b  \r\n"
                  "  SPACED  =  value\t\r\n"
                  "DOUBLE=\"C:\\quoted path\"\r\n"
                  "SINGLE= 'single' \r\n"
                  "INNER=\"  inner  \"\r\n"
                  "TWICE=\"\"twice\"\"\r\n"
                  "OPEN=\"open\r\n"
                  "MIXED=\"mixed'\r\n"
                  "EMPTYQUOTES=\"\"\r\n"
                  "LF=unix line\n");
  struct Case {
    const char* key;
    const char* value;
  };
  // Blanks and tabs are trimmed around both key and value, and then one matching pair of double or
  // single quotes is stripped, keeping the blanks inside it. Only one pair goes, so TWICE keeps
  // its inner quotes, and an unclosed or mismatched quote stays. A bare LF also ends a line.
  const Case cases[] = {
      {"PLAIN", "C:\\a b"},     {"SPACED", "value"},   {"DOUBLE", "C:\\quoted path"},
      {"SINGLE", "single"},     {"INNER", "  inner  "}, {"TWICE", "\"twice\""},
      {"OPEN", "\"open"},       {"MIXED", "\"mixed'"},  {"EMPTYQUOTES", ""},
      {"LF", "unix line"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(file, "TYPE", c.key), c.value) << c.key;
}

TEST(Profile, LinesAreReadAsWindowsReadsThem) {
  test::TempDir dir;
  const std::string file = dir.Join("lines.ini");
  test::WriteText(file,
                  "top=above every header\r\n"
                  "[ A ]\r\n"
                  "no equals sign\r\n"
                  ";semi=a key like any other\r\n"
                  "=empty name\r\n"
                  "[B\r\n"
                  "after=still in A\r\n"
                  "[C] trailing\r\n"
                  "c=1\r"
                  "cr=lone CR ends a line\r"
                  "[E]]\n"
                  "e=named by the last bracket\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Lines above any header belong to section "". "[ A ]" is found as "A", in any letter case, and
  // key lookups are trimmed too. A line with no '=' gives no key. ';' starts no comment, and "="
  // opens an empty name. "[B" lacks its bracket and opens no section, "[C] trailing" opens C, a
  // lone CR ends a line, and "[E]]" is named up to its last bracket.
  const Case cases[] = {
      {"", "top", "above every header"},   {"A", "no equals sign", "-"},
      {"A", ";semi", "a key like any other"}, {"A", "", "empty name"},
      {"B", "after", "-"},                 {"A", "after", "still in A"},
      {" a ", " AFTER ", "still in A"},    {"C", "c", "1"},
      {"C", "cr", "lone CR ends a line"},  {"E]", "e", "named by the last bracket"},
      {"E", "e", "-"},
  };
  for (const Case& c : cases) {
    // The fallback "-" marks the cases where no value may be found.
    EXPECT_EQ(Read(file, c.section, c.key, 260, "-"), c.value) << "[" << c.section << "] " << c.key;
  }
}

TEST(Profile, AWriteLeavesOtherSectionsKeysAndLinesAlone) {
  test::TempDir dir;
  const std::string file = dir.Join("shared.ini");
  test::WriteText(file,
                  "; kept comment\r\n"
                  "[Link]\r\n"
                  "Transport=tcp\r\n"
                  "Port=5005\r\n"
                  "\r\n"
                  "[TYPE]\r\n"
                  "ROOTPATH=C:\\by hand\r\n"
                  "SCREENPATH=old\r\n"
                  "\r\n"
                  "[Last]\r\n"
                  "ScreenPath=not this one\r\n");
  // These three writes cover replacing a value, adding a key to a section that is not last in the
  // file, and adding a key to another existing section.
  ASSERT_EQ(WriteProfileText("TYPE", "SCREENPATH", "new", file.c_str()), 1);
  ASSERT_EQ(WriteProfileText("TYPE", "LOADFILEPATH", "D:\\all.bin", file.c_str()), 1);
  ASSERT_EQ(WriteProfileText("Link", "Baud", "115200", file.c_str()), 1);

  EXPECT_EQ(Read(file, "TYPE", "SCREENPATH"), "new");
  EXPECT_EQ(Read(file, "TYPE", "LOADFILEPATH"), "D:\\all.bin");
  EXPECT_EQ(Read(file, "TYPE", "ROOTPATH"), "C:\\by hand");
  EXPECT_EQ(Read(file, "Link", "Transport"), "tcp");
  EXPECT_EQ(Read(file, "Link", "Port"), "5005");
  EXPECT_EQ(Read(file, "Link", "Baud"), "115200");
  // ScreenPath in [Last] matches SCREENPATH apart from letter case, yet only the key in TYPE may
  // change.
  EXPECT_EQ(Read(file, "Last", "ScreenPath"), "not this one");

  const std::string text = test::ReadText(file);
  for (const char* line : {"; kept comment\r\n", "[Link]\r\n", "ROOTPATH=C:\\by hand\r\n", "[Last]\r\n",
                           "ScreenPath=not this one\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
  }
  // The old value must be gone, so the replacement happened in place.
  EXPECT_EQ(text.find("old"), std::string::npos) << text;
  // The new key must join the TYPE section, before [Last], rather than go at the end of the file.
  EXPECT_LT(text.find("LOADFILEPATH="), text.find("[Last]")) << "a new key joins its own section:\n" << text;
}

TEST(Profile, ABareFileNameLivesInTheProfileDirectory) {
  test::TempDir dir;
  // A name of its own, since on Windows the file lands in the shared Windows directory.
  const std::string name = std::filesystem::path(dir.path()).filename().string() + ".ini";
  std::string folder = dir.Join("config");
  // When SetProfileDirectory returns 0, the file is expected in the folder named by WINDIR
  // instead.
  if (!SetProfileDirectory(folder.c_str())) {
    const char* windows = std::getenv("WINDIR");
    ASSERT_NE(windows, nullptr);
    folder = windows;
  }
  ASSERT_EQ(WriteProfileText("TYPE", "ROOTPATH", "here", name.c_str()), 1);
  EXPECT_EQ(Read(name, "TYPE", "ROOTPATH"), "here");
  const std::string placed = (std::filesystem::path(folder) / name).string();
  // A new file written by one call holds exactly the section header and the key, each ending in
  // CRLF.
  EXPECT_EQ(test::ReadText(placed), "[TYPE]\r\nROOTPATH=here\r\n");
  // Cleanup: the placed file goes, and nullptr sets the profile directory back to its default.
  std::filesystem::remove(placed);
  SetProfileDirectory(nullptr);
}

#ifndef _WIN32
TEST(Profile, TheProfileDirectoryDefaultsToTheUsersConfigFolder) {
  test::TempDir home;
  const char* saved = std::getenv("HOME");
  const std::string savedHome = saved != nullptr ? saved : "";
  // HOME points at a temporary folder, and SetProfileDirectory(nullptr) makes the default
  // directory follow it.
  ASSERT_EQ(setenv("HOME", home.path().c_str(), 1), 0);
  ASSERT_EQ(SetProfileDirectory(nullptr), 1);
  const int written = WriteProfileText("TYPE", "ROOTPATH", "default", "Pictavo.ini");
  // The expected default is .config/pictavo under HOME; a missing file yields "", which fails the
  // check below.
  const std::string text = test::Exists(home.Join(".config/pictavo/Pictavo.ini"))
                               ? test::ReadText(home.Join(".config/pictavo/Pictavo.ini"))
                               : std::string();
  // HOME is restored, or unset if it was unset, before the expectations run.
  if (saved != nullptr) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
  EXPECT_EQ(written, 1);
  // The .config/pictavo folder did not exist beforehand, so the write itself must have created it.
  EXPECT_EQ(text, "[TYPE]\r\nROOTPATH=default\r\n") << "the folder is made on the first write";
}
#endif

}  // namespace
}  // namespace pictavo
