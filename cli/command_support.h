// command_support.h: what the subcommands share: loading the sources with their findings reported,
// the JSON of the inputs, and printing a JSON report.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/source_load.h"

namespace pictavo::cli {

// Loads the sources; prints errors ("pictavo: FILE: why") and warnings on standard error. Gives kDone,
// or kBadInput when any source failed.
int LoadReported(ImagePackage& package, const SourcePaths& paths, std::vector<LoadFinding>* findings = nullptr);

nlohmann::json InputsJson(const SourcePaths& paths);

// write: either a package file or separate sources, and at least one. Gives 1, or 0 and why.
int CheckWriteSources(const SourcePaths& paths, std::string& why);
// The payload kinds write sends, in order: all three of a package, else those given.
std::vector<int> KindsToWrite(const SourcePaths& paths);
nlohmann::json FindingsJson(const std::vector<LoadFinding>& findings);
const char* SeverityName(LoadFinding::Severity severity);

// Prints report on standard output with its "exit_code" set, and gives code.
int PrintJson(nlohmann::json report, int code);

}  // namespace pictavo::cli
