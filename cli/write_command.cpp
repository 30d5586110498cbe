// write_command.cpp: write: the chosen payloads to a terminal through the terminal library, each in an
// upload of its own, as the window's Write does (sources one by one, or all three of a package file).
#include <cstdio>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/console_seat.h"
#include "cli/exit_codes.h"
#include "cli/link_target.h"
#include "cli/payload_facts.h"
#include "engine/payload.h"
#include "engine/upload.h"

namespace pictavo::cli {

namespace {

// The window's settings file: without --to the library finds the link the window uses.
constexpr const char* kWindowSettingsFile = "Pictavo.ini";

const char* OutcomeName(UploadOutcome outcome) {
  switch (outcome) {
    case UploadOutcome::Done: return "done";
    case UploadOutcome::OpenFailed: return "link not opened";
    case UploadOutcome::WriteFailed: return "write failed";
    case UploadOutcome::NoSuchKind: default: return "no such payload";
  }
}

}  // namespace

int RunWrite(const CommandOptions& options) {
  const SourcePaths& paths = options.sources;
  nlohmann::json report = {{"command", "write"}, {"inputs", InputsJson(paths)}};
  auto done = [&](int code) { return options.json ? PrintJson(report, code) : code; };
  std::string why;
  if (!CheckWriteSources(paths, why)) return done(Fail(kBadUsage, "write", why));

  LinkTarget target;
  LinkSettingsFile ownSettings;
  std::string settingsFile = kWindowSettingsFile;
  if (!options.to.empty()) {
    if (!ParseLinkTarget(options.to, target, why)) return done(Fail(kBadUsage, "--to " + options.to, why));
    if (ownSettings.path().empty() || !WriteLinkSettings(ownSettings.path(), target)) {
      return done(Fail(kOutputFailed, "link settings", "no temporary settings file could be written"));
    }
    settingsFile = ownSettings.path();
  }
  report["link"] = options.to.empty() ? std::string("the window's link settings (") + kWindowSettingsFile + ")"
                                      : options.to;

  auto package = std::make_unique<ImagePackage>();
  int loaded = LoadReported(*package, paths);
  if (loaded != kDone) return done(loaded);

  const std::vector<int> kinds = KindsToWrite(paths);
  report["payloads"] = PayloadSummary(*package, kinds);

  std::unique_ptr<TerminalLibrary> terminal = MakeQorvaTerminalLibrary(settingsFile.c_str());
  nlohmann::json uploads = nlohmann::json::array();
  int code = kDone;
  // As in the window, a failed payload ends only itself; the next one is still tried.
  for (int kind : kinds) {
    ConsoleSeat seat(options.json);
    UploadReport result = UploadPayload(*terminal, *package, kind, seat);
    const char* name = FindPayload(kind)->name;
    uploads.push_back({{"payload", name},
                       {"result", OutcomeName(result.outcome)},
                       {"reason", result.reason},
                       {"bytes", result.bytesConfirmed},
                       {"seconds", seat.seconds()},
                       {"blocks", result.blocks}});
    if (result.outcome == UploadOutcome::Done) {
      if (!options.json) {
        std::printf("%s: written, %lld bytes in %d block(s), %.2f s\n", name,
                    static_cast<long long>(result.bytesConfirmed), result.blocks, seat.seconds());
      }
      continue;
    }
    int failure = result.outcome == UploadOutcome::OpenFailed ? kLinkNotOpened : kWriteFailed;
    Fail(failure, std::string("writing the ") + name, result.reason);
    if (code == kDone || failure == kWriteFailed) code = failure;
  }
  report["uploads"] = uploads;
  return done(code);
}

}  // namespace pictavo::cli
