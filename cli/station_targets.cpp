// station_targets.cpp: the targets of a station run and the verified ones of a former report.
#include "cli/station_targets.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace pictavo::cli {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so CRLF files parse; a line that is all
// blanks gives "".
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

int AddTarget(const std::string& text, const std::string& name, std::vector<StationTarget>& targets,
              std::string& why) {
  StationTarget target;
  // The link is parsed first, and its error is prefixed with the text so the message names the bad
  // target.
  if (!ParseLinkTarget(text, target.link, why)) {
    why = text + ": " + why;
    return 0;
  }
  // Duplicates are found by exact text, across both --to and the file, so the text can serve as
  // the report key.
  for (const StationTarget& known : targets) {
    if (known.text == text) {
      why = text + " is given twice";
      return 0;
    }
  }
  target.text = text;
  target.name = name.empty() ? text : name;
  targets.push_back(target);
  return 1;
}

}  // namespace

int CollectStationTargets(const std::vector<std::string>& to, const std::string& targetsFile,
                          std::vector<StationTarget>& targets, std::string& why) {
  targets.clear();
  // --to targets come first, in the order given, followed by the file's lines.
  for (const std::string& text : to) {
    if (!AddTarget(text, "", targets, why)) return 0;
  }
  if (!targetsFile.empty()) {
    std::ifstream in(targetsFile);
    if (!in) {
      why = targetsFile + ": cannot be read";
      return 0;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      // Example: "serial:COM3  Desk one # spare" loses its comment and is trimmed; the first word
      // "serial:COM3" becomes the target and "Desk one" its name.
      const auto hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      line = Trim(line);
      if (line.empty()) continue;
      const auto gap = line.find_first_of(" \t");
      const std::string text = line.substr(0, gap);
      const std::string name = gap == std::string::npos ? "" : Trim(line.substr(gap));
      if (!AddTarget(text, name, targets, why)) {
        // Line numbers count every line read, blank and comment lines included, so they match the
        // file as seen in an editor.
        why = targetsFile + " line " + std::to_string(number) + ": " + why;
        return 0;
      }
    }
  }
  if (targets.empty()) {
    why = "no target: give --to or a targets file with at least one line";
    return 0;
  }
  return 1;
}

int ReadVerifiedTargets(const std::string& reportFile, std::set<std::string>& verified, std::string& why) {
  std::ifstream in(reportFile);
  if (!in) {
    why = reportFile + ": cannot be read";
    return 0;
  }
  std::string line;
  while (std::getline(in, line)) {
    // Parsing without exceptions yields a discarded value for a line that isn't JSON. Such a value
    // is not an object, so a torn last line is skipped.
    nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_object()) continue;
    auto target = entry.find("target");
    auto result = entry.find("result");
    // The set is never cleared or pruned: any verified line for a target is enough, even if a
    // later line for it failed.
    if (target != entry.end() && target->is_string() && result != entry.end() && *result == "verified") {
      verified.insert(target->get<std::string>());
    }
  }
  return 1;
}

}  // namespace pictavo::cli
