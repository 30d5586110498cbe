// terminal_log.h: the terminal's log on stderr, one line per event.
#pragma once
#include <string>

namespace terminal {

// Quiet logs only errors.
void SetLogQuiet(bool quiet);
void LogInfo(const std::string& text);
void LogError(const std::string& text);

}  // namespace terminal
