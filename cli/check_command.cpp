// check_command.cpp: check: what loading finds in the sources, and the content checks where the build
// has them; an error makes the exit code kBadInput.
#include <cstdio>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/content_check.h"
#include "cli/exit_codes.h"

namespace pictavo::cli {

int RunCheck(const CommandOptions& options) {
  const SourcePaths& p = options.sources;
  if (p.user.empty() && p.start.empty() && p.screens.empty() && p.package.empty()) {
    return Fail(kBadUsage, "check", "nothing to check: give --user, --start, --screens or --package");
  }
  auto package = std::make_unique<ImagePackage>();
  std::vector<LoadFinding> findings;
  LoadSources(*package, options.sources, findings);
  if (ContentChecksAvailable()) {
    std::vector<LoadFinding> more = RunContentChecks(options.sources, *package);
    findings.insert(findings.end(), more.begin(), more.end());
  } else if (!options.json) {
    Note("content checks are not part of this build: only what loading finds is reported");
  }
  int errors = 0;
  for (const LoadFinding& f : findings) {
    if (f.severity == LoadFinding::Error) ++errors;
    if (!options.json) std::printf("%s: %s: %s\n", SeverityName(f.severity), f.file.c_str(), f.message.c_str());
  }
  int code = errors > 0 ? kBadInput : kDone;
  if (!options.json) {
    std::printf("%d error(s), %d finding(s)\n", errors, static_cast<int>(findings.size()));
    return code;
  }
  return PrintJson({{"command", "check"},
                    {"inputs", InputsJson(options.sources)},
                    {"content_checks", ContentChecksAvailable()},
                    {"findings", FindingsJson(findings)}},
                   code);
}

}  // namespace pictavo::cli
