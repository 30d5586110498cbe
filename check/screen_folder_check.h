// screen_folder_check.h: a screen folder judged as the screen set loader takes it.
#pragma once
#include <string>

#include "check/content_check.h"

namespace pictavo::check {

// Runs the real loader on the folder, then explains what it left out without a word: files the
// "*.jpg" pattern does not take, files that fill no slot, the index that ended the set and every file
// after it; then checks each slot that would load.
void CheckScreenFolder(const std::string& folder, CheckReport& report);

}  // namespace pictavo::check
