// station_targets.h: the terminals a station run writes: --to given several times or a targets file
// (one target and an optional name a line, # comments), and the targets a former run's report shows
// verified (--skip-verified).
#pragma once
#include <set>
#include <string>
#include <vector>

#include "cli/link_target.h"

namespace pictavo::cli {

struct StationTarget {
  std::string text;  // as given: tcp:HOST:PORT or serial:DEVICE[:BAUD]; the report's key
  std::string name;  // from the targets file; the target text when none was given
  LinkTarget link;
};

// Gives 1 with the targets of every --to and then of the file (when one is named), 0 and why for a
// target that is no link, a file that cannot be read, a target given twice, or no target at all.
int CollectStationTargets(const std::vector<std::string>& to, const std::string& targetsFile,
                          std::vector<StationTarget>& targets, std::string& why);

// Targets of the report's lines whose result is "verified". Lines that are not JSON objects (a line cut
// short when the station stopped) are passed over. Gives 0 and why when the file cannot be read.
int ReadVerifiedTargets(const std::string& reportFile, std::set<std::string>& verified, std::string& why);

}  // namespace pictavo::cli
