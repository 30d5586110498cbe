// findings.cpp: message formatting for findings.
#include "check/findings.h"

#include <cstdarg>
#include <cstdio>

namespace pictavo::check {

void AddFinding(CheckReport& report, Severity severity, const std::string& file, const char* code,
                const char* format, ...) {
  // vsnprintf cuts a longer message to 511 characters plus the terminating NUL.
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  report.findings.push_back(Finding{severity, file, code, message});
}

// Either separator counts. A path without one is returned whole, and a trailing separator gives an
// empty name.
std::string BaseName(const std::string& path) {
  std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Any severity other than Error is named "warning".
const char* SeverityName(Severity severity) { return severity == Severity::Error ? "error" : "warning"; }

}  // namespace pictavo::check
