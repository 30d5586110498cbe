// link_target.cpp: parsing --to and writing the library's settings section for it.
#include "cli/link_target.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "platform/profile.h"

namespace pictavo::cli {

namespace {

long CurrentProcessId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(getpid());
#endif
}

// Accepts only plain decimal digits, at most nine of them, so the value fits a 32-bit unsigned
// long; empty text, a sign, a space or a value outside low to high gives 0, and value is set only
// on success.
int ParseNumber(const std::string& text, unsigned long low, unsigned long high, unsigned& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return 0;
  unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
  if (v < low || v > high) return 0;
  value = static_cast<unsigned>(v);
  return 1;
}

}  // namespace

int ParseLinkTarget(const std::string& text, LinkTarget& target, std::string& why) {
  // The kind is the text before the first colon; without any colon, rest is empty and the kind
  // check decides.
  std::size_t colon = text.find(':');
  std::string kind = text.substr(0, colon);
  std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
  LinkTarget parsed;
  if (kind == "tcp") {
    // The port follows the last colon, so a host may hold colons: tcp:::1:80 gives host ::1 and
    // port 80. A colon at position 0 means an empty host and is refused.
    std::size_t last = rest.rfind(':');
    if (last == std::string::npos || last == 0) {
      why = "expected tcp:HOST:PORT";
      return 0;
    }
    parsed.host = rest.substr(0, last);
    if (!ParseNumber(rest.substr(last + 1), 1, 65535, parsed.port)) {
      why = "the TCP port must be a number from 1 to 65535";
      return 0;
    }
  } else if (kind == "serial") {
    parsed.serial = true;
    parsed.device = rest;
    // The baud is optional: serial:COM5 keeps 115200, while serial:/dev/ttyUSB0:9600 gives device
    // /dev/ttyUSB0 and baud 9600.
    std::size_t last = rest.rfind(':');
    if (last != std::string::npos) {
      parsed.device = rest.substr(0, last);
      if (!ParseNumber(rest.substr(last + 1), 110, 4000000, parsed.baud)) {
        why = "the baud rate must be a number from 110 to 4000000";
        return 0;
      }
    }
    if (parsed.device.empty()) {
      why = "expected serial:DEVICE[:BAUD]";
      return 0;
    }
  } else {
    why = "expected tcp:HOST:PORT or serial:DEVICE[:BAUD]";
    return 0;
  }
  if (parsed.host.size() > 255 || parsed.device.size() > 255) {
    why = "the host or device name is longer than 255 characters";
    return 0;
  }
  // target is assigned only after every check passed, so it stays untouched on failure.
  target = parsed;
  return 1;
}

int WriteLinkSettings(const std::string& file, const LinkTarget& target) {
  const char* section = "QorvaViaLink";
  const std::string port = std::to_string(target.port == 0 ? 47110 : target.port);
  const std::string baud = std::to_string(target.baud);
  const char* host = target.host.empty() ? "127.0.0.1" : target.host.c_str();
  // The && chain stops at the first key that cannot be written and gives 0.
  return WriteProfileText(section, "Transport", target.serial ? "SERIAL" : "TCP", file.c_str()) == 1 &&
         WriteProfileText(section, "Host", host, file.c_str()) == 1 &&
         WriteProfileText(section, "TcpPort", port.c_str(), file.c_str()) == 1 &&
         WriteProfileText(section, "ComPort", target.device.c_str(), file.c_str()) == 1 &&
         WriteProfileText(section, "BaudRate", baud.c_str(), file.c_str()) == 1;
}

LinkSettingsFile::LinkSettingsFile() {
  // Unique across the targets of one station run and across processes started in the same tick.
  static std::atomic<unsigned> counter{0};
  std::error_code error;
  auto folder = std::filesystem::temp_directory_path(error);
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  if (!error) {
    path_ = (folder / ("pictavo-link-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(++counter) + "-" +
                       std::to_string(stamp) + ".ini")).string();
  }
}

LinkSettingsFile::~LinkSettingsFile() {
  std::error_code ignored;
  // Removal errors go to an error code, so the destructor does not throw, even for a file that was
  // never written.
  if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

}  // namespace pictavo::cli
