// inspect_command.cpp: inspect: what a package file or a screen folder holds: header, lengths, CRC-32s,
// screen slots and what ends the set, the start image's bitmap header.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/payload_facts.h"
#include "package/package_file.h"
#include "platform/file_access.h"

namespace pictavo::cli {

namespace {

// Lists every whole slot of the loaded screen set with its index, the bytes before its 0xFF
// filling and whether it starts like a JPEG.
nlohmann::json SlotsJson(const ImagePackage& package) {
  nlohmann::json slots = nlohmann::json::array();
  for (const ScreenSlot& slot : ScreenSlots(package.screenSetData.data(), package.screenSetLength)) {
    slots.push_back({{"index", slot.index}, {"bytes_used", slot.used}, {"jpeg", slot.jpeg}});
  }
  return slots;
}

void PrintPayloads(const nlohmann::json& report) {
  for (const auto& p : report["payloads"]) {
    std::printf("%-12s %8lld bytes  crc32 %s\n", p["payload"].get<std::string>().c_str(),
                p["length"].get<long long>(), p["crc32"].get<std::string>().c_str());
  }
  const auto& bitmap = report["start_image_bitmap"];
  // BitmapHeader gives null when the start image block does not begin with a usable bitmap header.
  if (bitmap.is_null()) {
    std::printf("start image: no bitmap header\n");
  } else {
    std::printf("start image bitmap: %d x %d, %u bits per pixel, compression %u, file size %u, pixels at %u\n",
                bitmap["width"].get<int>(), bitmap["height"].get<int>(), bitmap["bits_per_pixel"].get<unsigned>(),
                bitmap["compression"].get<unsigned>(), bitmap["file_size"].get<unsigned>(),
                bitmap["pixel_offset"].get<unsigned>());
  }
  for (const auto& s : report["slots"]) {
    std::size_t used = s["bytes_used"].get<std::size_t>();
    // A slot with no bytes before its filling is shown as empty; otherwise its byte count and
    // whether it starts like a JPEG.
    std::printf("slot %02d: %s\n", s["index"].get<int>(),
                used == 0 ? "empty"
                          : (std::to_string(used) + " bytes" + (s["jpeg"].get<bool>() ? ", JPEG" : ", not a JPEG"))
                                .c_str());
  }
  std::printf("the set ends: %s\n", report["set_ends"].get<std::string>().c_str());
}

// Loads only the screens of a folder into an otherwise empty package, so only the screen set and
// its slots are reported.
int InspectFolder(const CommandOptions& options, nlohmann::json& report) {
  SourcePaths paths;
  paths.screens = options.input;
  report["inputs"] = InputsJson(paths);
  auto package = std::make_unique<ImagePackage>();
  int unreadable = 0;
  ScreenSetEnd end;
  // end receives what stopped the filling of slots; it is used both in the report and in the error
  // text.
  ScreenSetLoad outcome =
      LoadScreenSetInto(*package, options.input.c_str(), [&](const char*) { ++unreadable; }, &end);
  // File count and end go into the report before the outcome is checked, so a --json report of a
  // failed load still carries them.
  report["jpg_files"] = package->screenFileCount;
  report["set_ends"] = DescribeScreenSetEnd(end);
  if (outcome != ScreenSetLoad::Loaded) {
    return Fail(kBadInput, options.input,
                outcome == ScreenSetLoad::NoMatchingFile ? "holds no *.jpg file"
                                                         : "no slot could be filled: " + DescribeScreenSetEnd(end));
  }
  report["screen_set"] = {{"length", package->screenSetLength},
                          {"crc32", Crc32Hex(package->screenSetData.data(), package->screenSetLength)}};
  report["slots"] = SlotsJson(*package);
  if (!options.json) {
    std::printf("screen folder: %s, %d *.jpg files\n", options.input.c_str(), package->screenFileCount);
    std::printf("screen set   %8d bytes  crc32 %s\n", package->screenSetLength,
                report["screen_set"]["crc32"].get<std::string>().c_str());
    for (const auto& s : report["slots"]) {
      std::printf("slot %02d: %zu bytes\n", s["index"].get<int>(), s["bytes_used"].get<std::size_t>());
    }
    std::printf("the set ends at %s\n", report["set_ends"].get<std::string>().c_str());
  }
  return kDone;
}

// Shows the stored header first, then loads the whole package through LoadReported and reports
// payloads, the start image's bitmap header and the slots.
int InspectFile(const CommandOptions& options, nlohmann::json& report) {
  SourcePaths paths;
  paths.package = options.input;
  report["inputs"] = InputsJson(paths);
  std::uint32_t length = 0;
  // A missing or unreadable file stops here with kBadInput before any header is read.
  if (!QueryFileLength(options.input.c_str(), length)) {
    return Fail(kBadInput, options.input, "cannot be opened (missing or no access)");
  }
  report["file_bytes"] = length;
  std::uint8_t bytes[kPackageHeaderSize];
  std::uint32_t got = ReadFileAt(options.input.c_str(), bytes, 0, kPackageHeaderSize);
  PackageHeader header;
  // The header is shown as stored, even when the reader refuses it; the load below says why.
  if (got == kPackageHeaderSize && ReadPackageHeader(bytes, length, header) != PackageHeaderFault::TooShort) {
    report["header"] = {{"user_image", header.userLength},
                        {"start_image", header.startLength},
                        {"screen_set", header.screenLength}};
    if (!options.json) {
      std::printf("package file: %s, %u bytes\nheader: user image %u, start image %u, screen set %u\n",
                  options.input.c_str(), length, header.userLength, header.startLength, header.screenLength);
    }
  }
  auto package = std::make_unique<ImagePackage>();
  int loaded = LoadReported(*package, paths);
  // Any code other than kDone from LoadReported is passed on unchanged as the exit code.
  if (loaded != kDone) return loaded;
  report["payloads"] = PayloadSummary(*package);
  report["start_image_bitmap"] = BitmapHeader(package->startImageBlock, kStartImageSize);
  report["slots"] = SlotsJson(*package);
  // Integer division counts whole slots; for a set two and a half slots long, the text names 2
  // slots plus the leftover half slot's bytes.
  std::string ends = "the block's end after " + std::to_string(package->screenSetLength / kScreenSlotSize) + " slots";
  if (package->screenSetLength % kScreenSlotSize != 0) {
    ends += ", and " + std::to_string(package->screenSetLength % kScreenSlotSize) + " bytes that fill no whole slot";
  }
  report["set_ends"] = ends;
  if (!options.json) PrintPayloads(report);
  return kDone;
}

}  // namespace

int RunInspect(const CommandOptions& options) {
  nlohmann::json report = {{"command", "inspect"}};
  std::error_code error;
  // On an error is_directory gives false, so a path that cannot be examined is inspected as a file
  // and fails there as unopenable.
  bool folder = std::filesystem::is_directory(std::filesystem::u8path(options.input), error);
  // Only one of the two runs, and it fills the shared report.
  int code = folder ? InspectFolder(options, report) : InspectFile(options, report);
  // With --json the report and code go to PrintJson, whose result becomes the exit code; otherwise
  // the code is returned as is.
  return options.json ? PrintJson(report, code) : code;
}

}  // namespace pictavo::cli
