// findings.h: adding a finding with a printf-style message to a report.
#pragma once
#include <string>

#include "check/content_check.h"

namespace pictavo::check {

#if defined(__GNUC__) && !defined(_WIN32)
#define PICTAVO_PRINTF_LIKE(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define PICTAVO_PRINTF_LIKE(format_index, first_arg)
#endif

void AddFinding(CheckReport& report, Severity severity, const std::string& file, const char* code,
                const char* format, ...) PICTAVO_PRINTF_LIKE(5, 6);

// The last part of a path written "folder\name" or "folder/name", for messages that name a file.
std::string BaseName(const std::string& path);

}  // namespace pictavo::check
