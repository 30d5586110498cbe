// content_check_none.cpp: a build without content checks: check reports what loading finds.
#include "cli/content_check.h"

namespace pictavo::cli {

bool ContentChecksAvailable() { return false; }

std::vector<LoadFinding> RunContentChecks(const SourcePaths&, const ImagePackage&) { return {}; }

}  // namespace pictavo::cli
