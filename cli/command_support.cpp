// command_support.cpp: loading with findings, inputs and findings as JSON, the JSON report's printing.
#include "cli/command_support.h"

#include <cstdio>

#include "cli/console.h"
#include "cli/exit_codes.h"

namespace pictavo::cli {

const char* SeverityName(LoadFinding::Severity severity) {
  switch (severity) {
    case LoadFinding::Error: return "error";
    case LoadFinding::Warning: return "warning";
    // Note and any unlisted value both map to "note".
    case LoadFinding::Note: default: return "note";
  }
}

int LoadReported(ImagePackage& package, const SourcePaths& paths, std::vector<LoadFinding>* findings) {
  std::vector<LoadFinding> local;
  // Uses a local list when the caller passes none, so findings are still printed.
  std::vector<LoadFinding>& list = findings != nullptr ? *findings : local;
  // Only the findings this call adds are printed, and entries already in the caller's vector are
  // left alone.
  std::size_t first = list.size();
  int errors = LoadSources(package, paths, list);
  for (std::size_t i = first; i < list.size(); ++i) {
    const LoadFinding& f = list[i];
    if (f.severity == LoadFinding::Error) {
      // The value Fail returns is ignored here. The result depends only on the error count
      // LoadSources gives.
      Fail(kBadInput, f.file, f.message);
    } else {
      Note(std::string(SeverityName(f.severity)) + ": " + f.file + ": " + f.message);
    }
  }
  // The result follows LoadSources' own error count, not a recount of the listed findings.
  return errors > 0 ? kBadInput : kDone;
}

nlohmann::json InputsJson(const SourcePaths& paths) {
  nlohmann::json inputs = nlohmann::json::object();
  // Only the sources that were given appear in the JSON object.
  if (!paths.user.empty()) inputs["user"] = paths.user;
  if (!paths.start.empty()) inputs["start"] = paths.start;
  if (!paths.screens.empty()) inputs["screens"] = paths.screens;
  if (!paths.package.empty()) inputs["package"] = paths.package;
  return inputs;
}

nlohmann::json FindingsJson(const std::vector<LoadFinding>& findings) {
  nlohmann::json list = nlohmann::json::array();
  for (const LoadFinding& f : findings) {
    list.push_back({{"severity", SeverityName(f.severity)}, {"file", f.file}, {"message", f.message}});
  }
  return list;
}

int PrintJson(nlohmann::json report, int code) {
  // Sets "exit_code" from code, replacing any value the report already had under that key.
  report["exit_code"] = code;
  // Paths from other systems may hold bytes that are not UTF-8: replaced, never an exception.
  std::string text = report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
  return code;
}

int CheckWriteSources(const SourcePaths& paths, std::string& why) {
  // Exactly one of the two forms must be given: a package with separate sources fails, and so does
  // giving neither.
  const bool separate = !paths.user.empty() || !paths.start.empty() || !paths.screens.empty();
  if (!paths.package.empty() && separate) {
    why = "give either --package or the separate sources, not both";
    return 0;
  }
  if (paths.package.empty() && !separate) {
    why = "nothing to write: give --user, --start, --screens or --package";
    return 0;
  }
  return 1;
}

std::vector<int> KindsToWrite(const SourcePaths& paths) {
  // A package always sends all three kinds, whatever separate paths are set.
  if (!paths.package.empty()) return {UserImage, StartImage, ScreenSet};
  std::vector<int> kinds;
  if (!paths.user.empty()) kinds.push_back(UserImage);
  if (!paths.start.empty()) kinds.push_back(StartImage);
  if (!paths.screens.empty()) kinds.push_back(ScreenSet);
  return kinds;
}

}  // namespace pictavo::cli
