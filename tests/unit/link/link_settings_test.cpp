// link_settings_test.cpp: the library's link settings: defaults, what the file may hold, and storing them
// without touching the tool's own section; with nothing stored a write reaches the local terminal.
#include <gtest/gtest.h>

#include <fstream>

#include "link_settings.h"
#include "link_test_support.h"
#include "platform/profile.h"

namespace {

using linktest::TempDir;
using qorva::LinkKind;
using qorva::LinkSettings;

// One row of the table: a file's text and the five values LoadLinkSettings should give for it. A
// null text means no file is written, so every default must come back.
struct FileCase {
  const char* name;
  const char* text;  // null: no file
  LinkKind kind;
  const char* host;
  unsigned port;
  const char* comPort;
  unsigned baud;
};

// Each row loads from a fresh file. Keys that parse override the defaults. Keys that are absent
// keep the defaults. So do keys that cannot be used: Transport=USB, TcpPort 70000 or 0, and
// BaudRate "fast" or 50.
TEST(LinkSettings, ReadWithDefaultsForWhatIsMissingOrInvalid) {
  const FileCase cases[] = {
      {"no file", nullptr, LinkKind::kTcp, "127.0.0.1", 47110, "/dev/ttyS0", 115200},
      {"only the tool's section", "[TYPE]\nROOTPATH=C:\\x\n", LinkKind::kTcp, "127.0.0.1", 47110, "/dev/ttyS0", 115200},
      {"every key", "[QorvaViaLink]\nTransport=serial\nHost=terminal.local\nTcpPort=5000\nComPort=/dev/pts/9\nBaudRate=921600\n",
       LinkKind::kSerial, "terminal.local", 5000, "/dev/pts/9", 921600},
      {"invalid values", "[QorvaViaLink]\nTransport=USB\nTcpPort=70000\nBaudRate=fast\n", LinkKind::kTcp, "127.0.0.1",
       47110, "/dev/ttyS0", 115200},
      {"port zero, baud too low", "[QorvaViaLink]\nTcpPort=0\nBaudRate=50\n", LinkKind::kTcp, "127.0.0.1", 47110,
       "/dev/ttyS0", 115200},
  };
  for (const FileCase& c : cases) {
    // All rows share one test, so SCOPED_TRACE labels any failure with the row's name.
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.File("Pictavo.ini");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadLinkSettings reads it.
    if (c.text != nullptr) std::ofstream(file) << c.text;
    const LinkSettings s = qorva::LoadLinkSettings(file.c_str());
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.host, c.host);
    EXPECT_EQ(s.tcpPort, c.port);
    EXPECT_EQ(s.comPort, c.comPort);
    EXPECT_EQ(s.baud, c.baud);
  }
}

// The file starts with only the tool's [TYPE] keys. After the store, those keys must read back
// unchanged and the stored values must round-trip through LoadLinkSettings.
TEST(LinkSettings, StoredInTheLibrarySectionOnly) {
  TempDir dir;
  const std::string file = dir.File("Pictavo.ini");
  std::ofstream(file) << "[TYPE]\nROOTPATH=C:\\pictures\nLOADFILEPATH=C:\\pack.bin\n";
  LinkSettings s;
  s.kind = LinkKind::kSerial;
  s.host = "10.0.0.7";
  s.tcpPort = 6000;
  s.comPort = "/dev/pts/4";
  s.baud = 57600;
  // StoreLinkSettings reports success as 1. ASSERT stops the test here, because the checks below
  // mean nothing without a stored file.
  ASSERT_EQ(qorva::StoreLinkSettings(file.c_str(), s), 1);
  const LinkSettings back = qorva::LoadLinkSettings(file.c_str());
  EXPECT_EQ(back.kind, s.kind);
  EXPECT_EQ(back.host, s.host);
  EXPECT_EQ(back.tcpPort, s.tcpPort);
  EXPECT_EQ(back.comPort, s.comPort);
  EXPECT_EQ(back.baud, s.baud);
  char text[260];
  pictavo::GetProfileText("TYPE", "ROOTPATH", "", text, sizeof text, file.c_str());
  EXPECT_STREQ(text, "C:\\pictures");
  pictavo::GetProfileText("TYPE", "LOADFILEPATH", "", text, sizeof text, file.c_str());
  EXPECT_STREQ(text, "C:\\pack.bin");
  // The raw value is upper-case SERIAL, while the load table shows lower-case serial is accepted
  // too.
  pictavo::GetProfileText("QorvaViaLink", "Transport", "", text, sizeof text, file.c_str());
  EXPECT_STREQ(text, "SERIAL");
}

}  // namespace
