// pack_command.cpp: pack: the package file of a user image, a start image and a screen folder, the
// same bytes as the window's Save (Yes).
#include <cstdio>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/payload_facts.h"
#include "engine/package_save.h"

namespace pictavo::cli {

int RunPack(const CommandOptions& options) {
  nlohmann::json report = {{"command", "pack"}, {"inputs", InputsJson(options.sources)}, {"output", options.output}};
  // Every exit passes through done, so with --json the report goes to PrintJson on every path,
  // failures included.
  auto done = [&](int code) { return options.json ? PrintJson(report, code) : code; };

  auto package = std::make_unique<ImagePackage>();
  std::vector<LoadFinding> findings;
  int loaded = LoadReported(*package, options.sources, &findings);
  // Findings are stored before the load result is checked, so a failed load still reports them.
  report["findings"] = FindingsJson(findings);
  if (loaded != kDone) return done(loaded);
  report["payloads"] = PayloadSummary(*package);
  // When PackageHasContent is false, nothing is written and the exit code is 3, naming the user
  // image file.
  if (!PackageHasContent(*package)) {
    return done(Fail(kBadInput, options.sources.user, "the user image is empty; a package file needs one"));
  }
  if (!SavePackageFile(*package, options.output.c_str())) {
    return done(Fail(kOutputFailed, options.output, "cannot be written (folder missing, no access or disk full)"));
  }
  // The file size is the header, the user image, the start image block at its fixed
  // kStartImageSize and the screen set; the slot count printed below divides the set by
  // kScreenSlotSize and drops any partial slot.
  std::int64_t bytes = static_cast<std::int64_t>(kPackageHeaderSize) + package->userImageLength + kStartImageSize +
                       package->screenSetLength;
  report["bytes"] = bytes;
  if (!options.json) {
    std::printf("%s: %lld bytes: user image %d, start image %d, screen set %d (%d slots)\n", options.output.c_str(),
                static_cast<long long>(bytes), static_cast<int>(package->userImageLength),
                static_cast<int>(kStartImageSize), static_cast<int>(package->screenSetLength),
                static_cast<int>(package->screenSetLength / kScreenSlotSize));
  }
  return done(kDone);
}

}  // namespace pictavo::cli
