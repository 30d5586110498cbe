// write_command.cpp: write: the chosen payloads to a terminal through the terminal library, each in an
// upload of its own, as the window's Write does (sources one by one, or all three of a package file).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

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

// A settings file of our own for --to, removed when the write is over.
class LinkSettingsFile {
 public:
  LinkSettingsFile() {
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    if (!error) path_ = (folder / ("pictavo-link-" + std::to_string(stamp) + ".ini")).string();
  }
  ~LinkSettingsFile() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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
  bool packageMode = !paths.package.empty();
  if (packageMode && (!paths.user.empty() || !paths.start.empty() || !paths.screens.empty())) {
    return done(Fail(kBadUsage, "write", "give either --package or the separate sources, not both"));
  }
  if (!packageMode && paths.user.empty() && paths.start.empty() && paths.screens.empty()) {
    return done(Fail(kBadUsage, "write", "nothing to write: give --user, --start, --screens or --package"));
  }

  LinkTarget target;
  LinkSettingsFile ownSettings;
  std::string settingsFile = kWindowSettingsFile;
  if (!options.to.empty()) {
    std::string why;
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

  std::vector<int> kinds;
  if (packageMode) {
    kinds = {UserImage, StartImage, ScreenSet};
  } else {
    if (!paths.user.empty()) kinds.push_back(UserImage);
    if (!paths.start.empty()) kinds.push_back(StartImage);
    if (!paths.screens.empty()) kinds.push_back(ScreenSet);
  }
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
