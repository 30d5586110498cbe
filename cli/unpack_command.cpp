// unpack_command.cpp: unpack: a package file's three payloads, and each filled screen slot as NN.jpg.
#include <cstdio>
#include <memory>
#include <filesystem>
#include <system_error>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/payload_facts.h"
#include "engine/payload.h"
#include "package/safe_save.h"

namespace pictavo::cli {

namespace {

// Gives the saved flag as SaveFileReplacing sets it. The length is narrowed to 32 bits for that
// call.
int SaveBytes(const std::string& path, const std::uint8_t* bytes, std::size_t length) {
  int saved = 0;
  SaveFileReplacing(path.c_str(), bytes, static_cast<std::uint32_t>(length), &saved);
  return saved;
}

}  // namespace

int RunUnpack(const CommandOptions& options) {
  SourcePaths paths;
  paths.package = options.input;
  nlohmann::json report = {{"command", "unpack"}, {"inputs", InputsJson(paths)}, {"output", options.output}};
  auto done = [&](int code) { return options.json ? PrintJson(report, code) : code; };

  auto package = std::make_unique<ImagePackage>();
  int loaded = LoadReported(*package, paths);
  if (loaded != kDone) return done(loaded);
  report["payloads"] = PayloadSummary(*package);

  std::error_code error;
  // create_directories also creates missing parents, and an existing directory is not an error;
  // the error_code overload reports failures without throwing.
  std::filesystem::create_directories(std::filesystem::u8path(options.output), error);
  if (error) return done(Fail(kOutputFailed, options.output, error.message()));

  nlohmann::json files = nlohmann::json::array();
  // names and kinds are paired by position: the first name goes with UserImage, and so on.
  const char* names[] = {"user-image.bin", "start-image.bin", "screen-set.bin"};
  int kinds[] = {UserImage, StartImage, ScreenSet};
  for (int i = 0; i < 3; ++i) {
    PayloadView view = ViewPayload(*package, kinds[i]);
    std::string path = options.output + "/" + names[i];
    // Stops at the first file that cannot be saved. Files written before it stay on disk, and the
    // report gets no "files" list.
    if (!SaveBytes(path, view.bytes, static_cast<std::size_t>(view.length))) {
      return done(Fail(kOutputFailed, path, "cannot be written"));
    }
    files.push_back(names[i]);
  }
  // Only slots with used bytes are saved. The slot index gives both the two-digit file name (slot
  // 7 becomes "07.jpg") and the slot's offset, index times kScreenSlotSize, into the screen set
  // data.
  for (const ScreenSlot& slot : ScreenSlots(package->screenSetData.data(), package->screenSetLength)) {
    if (slot.used == 0) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%02d.jpg", slot.index);
    std::string path = options.output + "/" + name;
    if (!SaveBytes(path, package->screenSetData.data() + static_cast<std::size_t>(slot.index) * kScreenSlotSize,
                   slot.used)) {
      return done(Fail(kOutputFailed, path, "cannot be written"));
    }
    files.push_back(name);
  }
  report["files"] = files;
  // Paths are printed only without --json; with --json they appear in the report's "files" list
  // instead.
  if (!options.json) {
    for (const auto& f : files) std::printf("%s/%s\n", options.output.c_str(), f.get<std::string>().c_str());
  }
  return done(kDone);
}

}  // namespace pictavo::cli
