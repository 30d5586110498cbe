// check_command.cpp: check: what the window would load from the sources, and what it would leave out
// without telling anyone (the content checks of check/); an error makes the exit code kBadInput.
#include <cstdio>

#include "check/content_check.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_codes.h"

namespace pictavo::cli {

namespace {

nlohmann::json PayloadJson(const check::PayloadSummary& payload) {
  // The same three fields are given for every payload, whether or not it was checked.
  return {{"checked", payload.checked}, {"loads", payload.loads}, {"length", payload.length}};
}

void PrintPayload(const char* name, const check::PayloadSummary& payload) {
  // Payloads the check never looked at print nothing at all.
  if (!payload.checked) return;
  if (payload.loads) {
    std::printf("%s: loads, %llu bytes\n", name, static_cast<unsigned long long>(payload.length));
  } else {
    std::printf("%s: does not load\n", name);
  }
}

}  // namespace

int RunCheck(const CommandOptions& options) {
  const SourcePaths& p = options.sources;
  // With no source given, this is a usage error and nothing is checked.
  if (p.user.empty() && p.start.empty() && p.screens.empty() && p.package.empty()) {
    return Fail(kBadUsage, "check", "nothing to check: give --user, --start, --screens or --package");
  }
  // The braces list the sources in the order user, start, screens, package.
  check::CheckReport report = check::CheckSources({p.user, p.start, p.screens, p.package});
  int errors = 0;
  nlohmann::json findings = nlohmann::json::array();
  for (const check::Finding& f : report.findings) {
    // Only errors count toward the exit code. Warnings and notes are listed but leave it kDone.
    if (f.severity == check::Severity::Error) ++errors;
    findings.push_back({{"severity", check::SeverityName(f.severity)},
                        {"file", f.file},
                        {"code", f.code},
                        {"message", f.message}});
    // In text mode each finding is printed as it is read. The JSON array is built either way but
    // is printed only in JSON mode.
    if (!options.json) {
      std::printf("%s: %s: %s [%s]\n", check::SeverityName(f.severity), f.file.c_str(), f.message.c_str(),
                  f.code.c_str());
    }
  }
  const check::LoadSummary& s = report.summary;
  int code = errors > 0 ? kBadInput : kDone;
  if (!options.json) {
    PrintPayload("package file", s.package);
    PrintPayload("user image", s.userImage);
    PrintPayload("start image", s.startImage);
    PrintPayload("screen set", s.screenSet);
    // The slot count is printed only when the screen set loads.
    if (s.screenSet.loads) std::printf("screen slots: %zu\n", s.slots.size());
    // The finding count includes warnings and notes, not only the errors counted above.
    std::printf("%d error(s), %d finding(s)\n", errors, static_cast<int>(report.findings.size()));
    return code;
  }
  nlohmann::json slots = nlohmann::json::array();
  for (const check::ScreenSlot& slot : s.slots) {
    slots.push_back({{"index", slot.index},
                     {"file", slot.file},
                     {"bytes", slot.contentLength},
                     {"decoded", slot.decoded},
                     {"width", slot.width},
                     {"height", slot.height},
                     {"progressive", slot.progressive}});
  }
  // PrintJson adds "exit_code" to the report and passes code back as this command's result.
  return PrintJson({{"command", "check"},
                    {"inputs", InputsJson(options.sources)},
                    {"jpeg_decoding", s.jpegDecoding},
                    {"would_load",
                     {{"package", PayloadJson(s.package)},
                      {"user_image", PayloadJson(s.userImage)},
                      {"start_image", PayloadJson(s.startImage)},
                      {"screen_set", PayloadJson(s.screenSet)},
                      {"screen_slots", slots}}},
                    {"findings", findings}},
                   code);
}

}  // namespace pictavo::cli
