// payload_file_check.h: the user image and start image files, judged as their loaders take them.
#pragma once
#include <cstdint>
#include <string>

#include "check/content_check.h"

namespace pictavo::check {

void CheckUserImageFile(const std::string& path, CheckReport& report);
void CheckStartImageFile(const std::string& path, CheckReport& report);

// The start image as it would sit in its block (length bytes before the 0xFF fill): a bitmap is
// expected; its header goes to the summary. file names the source in findings.
void CheckStartImageBytes(const std::uint8_t* bytes, std::uint32_t length, const std::string& file,
                          CheckReport& report);

}  // namespace pictavo::check
