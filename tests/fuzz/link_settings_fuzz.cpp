// link_settings_fuzz.cpp: any bytes as the settings file the library reads its link from. Every value
// either parses within its range or keeps its default, no other section counts, and what is loaded
// stores and loads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "link_settings.h"
#include "platform/posix/profile_text.h"
#include "scratch_dir.h"

using fuzz::FuzzInput;

namespace {

// The key's text as the library gets it from the settings file (cut at its buffer, as the profile
// functions do by rule); empty when missing.
std::string Raw(const std::vector<std::uint8_t>& text, const char* key) {
  const char* value = nullptr;
  std::size_t length = 0;
  if (!pictavo::FindProfileValue(reinterpret_cast<const char*>(text.data()), text.size(), qorva::kSettingsSection, key,
                                 &value, &length)) {
    return std::string();
  }
  return std::string(value, length < 259 ? length : 259);
}

// A text value is taken whole when it fits, else the default stays.
void CheckText(const std::string& loaded, const std::string& raw, const char* fallback) {
  if (!raw.empty() && raw.size() < 256) {
    FUZZ_REQUIRE(loaded == raw);
  } else {
    FUZZ_REQUIRE(loaded == fallback);
  }
}

bool Same(const qorva::LinkSettings& x, const qorva::LinkSettings& y) {
  return x.kind == y.kind && x.host == y.host && x.tcpPort == y.tcpPort && x.comPort == y.comPort && x.baud == y.baud;
}

// A value a person could have written: no blank or quote at either end (those the file's rules strip)
// and no character the reader stops at.
bool Plain(const std::string& value) {
  if (value.empty()) return true;
  for (char c : value) {
    if (c == '\0' || c == '\r' || c == '\n') return false;
  }
  const char ends[] = " \t\"'";
  return std::string(ends).find(value.front()) == std::string::npos &&
         std::string(ends).find(value.back()) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::vector<std::uint8_t> text = in.Rest();
  fuzz::WriteScratchFile("link.ini", text);
  const std::string file = fuzz::ScratchPath("link.ini");

  const qorva::LinkSettings loaded = qorva::LoadLinkSettings(file.c_str());
  const qorva::LinkSettings defaults;
  FUZZ_REQUIRE(loaded.tcpPort >= 1);
  FUZZ_REQUIRE(loaded.baud >= 110 && loaded.baud <= 4000000);
  FUZZ_REQUIRE(loaded.host.size() < 256 && loaded.comPort.size() < 256);

  // Each value is the file's, parsed, or the default when the file's does not parse.
  const std::string transport = Raw(text, qorva::kKeyTransport);
  qorva::LinkKind kind = defaults.kind;
  qorva::ParseTransport(transport.c_str(), kind);
  FUZZ_REQUIRE(loaded.kind == kind);
  std::uint16_t port = defaults.tcpPort;
  if (qorva::ParseTcpPort(Raw(text, qorva::kKeyTcpPort).c_str(), port)) {
    FUZZ_REQUIRE(std::to_string(port) == std::to_string(std::strtoul(Raw(text, qorva::kKeyTcpPort).c_str(), nullptr, 10)));
  }
  FUZZ_REQUIRE(loaded.tcpPort == port);
  std::uint32_t baud = defaults.baud;
  qorva::ParseBaudRate(Raw(text, qorva::kKeyBaudRate).c_str(), baud);
  FUZZ_REQUIRE(loaded.baud == baud);
  CheckText(loaded.host, Raw(text, qorva::kKeyHost), qorva::kDefaultHost);
  CheckText(loaded.comPort, Raw(text, qorva::kKeyComPort), qorva::kDefaultComPort);

  // What was loaded is stored and read back unchanged, when the values are ones a person could write.
  if (Plain(loaded.host) && Plain(loaded.comPort)) {
    FUZZ_REQUIRE(qorva::StoreLinkSettings(file.c_str(), loaded) == 1);
    FUZZ_REQUIRE(Same(qorva::LoadLinkSettings(file.c_str()), loaded));
  }
  return 0;
}
