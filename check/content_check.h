// content_check.h: checks payload sources before they are loaded, and says what the loaders would take.
// Each finding names the file it concerns; clean content gives no finding at all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pictavo::check {

// Single sources (any of the first three) or a package file; an empty path is not checked. The summary
// has room for one of each payload, so a package given together with a single source is not checked
// (finding "inputs-mixed").
struct CheckInputs {
  std::string userImagePath;
  std::string startImagePath;
  std::string screenFolder;
  std::string packagePath;
};

enum class Severity {
  Warning,  // loads, but not as the content suggests (files left out, empty slots, unusual pictures)
  Error,    // the loader refuses it, or the terminal would receive bytes that are not a picture
};

struct Finding {
  Severity severity = Severity::Error;
  std::string file;     // the path concerned; the screen folder when the finding is about a missing file
  std::string code;     // short stable id, such as "screen-too-large"
  std::string message;  // one sentence for a person
};

// What the loader of one payload would do with its source.
struct PayloadSummary {
  bool checked = false;     // the source was given
  bool loads = false;       // the loader would accept it
  std::uint64_t length = 0; // bytes it would carry: the file's length (start image: before the 0xFF fill)
};

// A Windows bitmap header as read from the start image.
struct BitmapInfo {
  bool isBitmap = false;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative for a top-down bitmap
  std::uint16_t bitsPerPixel = 0;
};

// One 51,200-byte slot of a screen set that would load.
struct ScreenSlot {
  std::int32_t index = 0;
  std::string file;                // the JPEG file it came from (the package file for a package's set)
  std::uint32_t contentLength = 0; // bytes before the 0xFF fill
  bool decoded = false;            // a full decode succeeded (only where the build decodes JPEG)
  std::int32_t width = 0;          // picture size, when the header could be read
  std::int32_t height = 0;
  bool progressive = false;
};

struct LoadSummary {
  PayloadSummary userImage;
  PayloadSummary startImage;
  PayloadSummary screenSet;  // length: the whole block, slots × 51,200 for a folder
  PayloadSummary package;    // length: the package file's length
  BitmapInfo startBitmap;    // of the start image file, or of the package's start image block
  std::vector<ScreenSlot> slots;
  bool jpegDecoding = false; // this build decodes each screen in full
};

struct CheckReport {
  std::vector<Finding> findings;
  LoadSummary summary;
};

// Never throws: running out of memory becomes an error finding on the source being checked.
CheckReport CheckSources(const CheckInputs& inputs) noexcept;

// "warning" or "error".
const char* SeverityName(Severity severity);

}  // namespace pictavo::check
