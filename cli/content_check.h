// content_check.h: the content checks the check subcommand runs beyond loading (image formats, sizes,
// slot contents). A build may have none; then check reports only what loading finds.
#pragma once
#include <vector>

#include "engine/source_load.h"

namespace pictavo::cli {

// True when this build carries content checks.
bool ContentChecksAvailable();

// Findings of the content checks on the sources (files as given, package already loaded from them).
std::vector<LoadFinding> RunContentChecks(const SourcePaths& paths, const ImagePackage& package);

}  // namespace pictavo::cli
