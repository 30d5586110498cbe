// package_check.h: a package file judged as the package reader takes it, then its payloads.
#pragma once
#include <string>

#include "check/content_check.h"

namespace pictavo::check {

// Header lengths that do not add up (refused) or leave bytes over (ignored), then the start image
// block and the screen set block as the terminal would receive them.
void CheckPackageFile(const std::string& path, CheckReport& report);

}  // namespace pictavo::check
