// link_settings.cpp: parsing, defaults, loading and storing of the link settings.
#include "link_settings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "settings_store.h"

namespace qorva {

const char kDefaultHost[] = "127.0.0.1";
#ifdef _WIN32
const char kDefaultComPort[] = "COM1";
#else
const char kDefaultComPort[] = "/dev/ttyS0";
#endif
const char kSettingsSection[] = "QorvaViaLink";
const char kKeyTransport[] = "Transport";
const char kKeyHost[] = "Host";
const char kKeyTcpPort[] = "TcpPort";
const char kKeyComPort[] = "ComPort";
const char kKeyBaudRate[] = "BaudRate";

namespace {

// Gives 1 and sets value only for text that starts with a digit and has nothing but spaces after
// the number, so "8080 " passes while " 8080", "-1" and "80x" fail. An overflowing number comes
// back from strtoul as ULONG_MAX, which is above every max used here, so it fails too.
int ParseUnsigned(const char* text, unsigned long max, unsigned long& value) {
  if (text == nullptr || !std::isdigit(static_cast<unsigned char>(*text))) return 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  while (*end == ' ') ++end;
  if (*end != '\0' || v > max) return 0;
  value = v;
  return 1;
}

// Compares whole words without regard to case: "tcp" equals "TCP", but "TC" does not, because the
// loop stops at the shorter end and the final test sees '\0' against 'P'.
bool SameWord(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

int ParseTransport(const char* text, LinkKind& kind) {
  if (text == nullptr) return 0;
  if (SameWord(text, "TCP")) {
    kind = LinkKind::kTcp;
    return 1;
  }
  if (SameWord(text, "SERIAL")) {
    kind = LinkKind::kSerial;
    return 1;
  }
  return 0;
}

int ParseTcpPort(const char* text, std::uint16_t& port) {
  unsigned long v = 0;
  // Port 0 is refused even though it is within range.
  if (!ParseUnsigned(text, 65535, v) || v == 0) return 0;
  port = static_cast<std::uint16_t>(v);
  return 1;
}

int ParseBaudRate(const char* text, std::uint32_t& baud) {
  unsigned long v = 0;
  // Accepts only rates from 110 to 4000000.
  if (!ParseUnsigned(text, 4000000, v) || v < 110) return 0;
  baud = static_cast<std::uint32_t>(v);
  return 1;
}

// Every kind other than kSerial is spelled "TCP".
const char* TransportText(LinkKind kind) { return kind == LinkKind::kSerial ? "SERIAL" : "TCP"; }

LinkSettings LoadLinkSettings(const char* file) {
  LinkSettings s;
  // A null or empty file name gives all defaults.
  if (file == nullptr || *file == '\0') return s;
  std::string text;
  // A parser that fails leaves its field alone, so invalid text keeps the default.
  if (ReadSetting(file, kKeyTransport, text)) ParseTransport(text.c_str(), s.kind);
  // Text of 256 characters or more is ignored, and the default stays.
  if (ReadSetting(file, kKeyHost, text) && text.size() < 256) s.host = text;
  if (ReadSetting(file, kKeyTcpPort, text)) ParseTcpPort(text.c_str(), s.tcpPort);
  if (ReadSetting(file, kKeyComPort, text) && text.size() < 256) s.comPort = text;
  if (ReadSetting(file, kKeyBaudRate, text)) ParseBaudRate(text.c_str(), s.baud);
  return s;
}

int StoreLinkSettings(const char* file, const LinkSettings& s) {
  if (file == nullptr || *file == '\0') return 0;
  // Every key is written even after an earlier write fails; the result is the AND of all the write
  // results.
  int ok = WriteSetting(file, kKeyTransport, TransportText(s.kind));
  ok &= WriteSetting(file, kKeyHost, s.host.c_str());
  ok &= WriteSetting(file, kKeyTcpPort, std::to_string(s.tcpPort).c_str());
  ok &= WriteSetting(file, kKeyComPort, s.comPort.c_str());
  ok &= WriteSetting(file, kKeyBaudRate, std::to_string(s.baud).c_str());
  return ok;
}

}  // namespace qorva
