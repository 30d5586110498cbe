// terminal_log.h: the terminal's log on stderr, one line per event.
#pragma once
#include <cstdint>
#include <string>

namespace terminal {

// Quiet logs only errors.
void SetLogQuiet(bool quiet);
void LogInfo(const std::string& text);
void LogError(const std::string& text);

// A checksum as the log and the manifest show it: eight hex digits.
std::string HexText(std::uint32_t value);

}  // namespace terminal
