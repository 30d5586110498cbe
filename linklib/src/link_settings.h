// link_settings.h: what the library keeps about its link in the settings file, and the defaults.
#pragma once
#include <cstdint>
#include <string>

namespace qorva {

enum class LinkKind { kTcp, kSerial };

// With nothing stored, the link goes to the reference terminal on this machine.
constexpr std::uint16_t kDefaultTcpPort = 47110;
constexpr std::uint32_t kDefaultBaud = 115200;
extern const char kDefaultHost[];
extern const char kDefaultComPort[];

// The section of the settings file that belongs to the library, and its keys.
extern const char kSettingsSection[];
extern const char kKeyTransport[];  // "TCP" or "SERIAL"
extern const char kKeyHost[];
extern const char kKeyTcpPort[];
extern const char kKeyComPort[];    // "COM5" on Windows, a device path elsewhere
extern const char kKeyBaudRate[];

struct LinkSettings {
  LinkKind kind = LinkKind::kTcp;
  std::string host = kDefaultHost;
  std::uint16_t tcpPort = kDefaultTcpPort;
  std::string comPort = kDefaultComPort;
  std::uint32_t baud = kDefaultBaud;
};

// Values as the settings file and the dialog spell them. Each parser gives 1 and the value, or 0 and
// leaves the value alone for text that is not valid.
int ParseTransport(const char* text, LinkKind& kind);
int ParseTcpPort(const char* text, std::uint16_t& port);
int ParseBaudRate(const char* text, std::uint32_t& baud);
const char* TransportText(LinkKind kind);

// Reads the settings; a missing or invalid key keeps its default.
LinkSettings LoadLinkSettings(const char* file);

// Writes every key of the library's section, and nothing else. Gives 1 on success, 0 on failure.
int StoreLinkSettings(const char* file, const LinkSettings& settings);

}  // namespace qorva
