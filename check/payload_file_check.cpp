// payload_file_check.cpp: runs the real user and start image loaders on a scratch package, then says why.
#include "check/payload_file_check.h"

#include <memory>

#include "check/bitmap_header.h"
#include "check/findings.h"
#include "package/payload_files.h"
#include "platform/file_access.h"

namespace pictavo::check {

void CheckUserImageFile(const std::string& path, CheckReport& report) {
  PayloadSummary& summary = report.summary.userImage;
  summary.checked = true;
  auto scratch = std::make_unique<ImagePackage>();
  std::uint32_t length = 0;
  // The length is queried first so that a file which cannot be opened is told apart from one that
  // fails to load, and so the load failure can name its size.
  if (!QueryFileLength(path.c_str(), length)) {
    AddFinding(report, Severity::Error, path, "user-unreadable", "the user image cannot be opened, or is 4 GiB or more");
    return;
  }
  if (!LoadUserImageFile(*scratch, path.c_str())) {
    AddFinding(report, Severity::Error, path, "user-unreadable",
               "the user image (%u bytes) cannot be read in full, or is too large to hold", length);
    return;
  }
  summary.loads = true;
  // The summary takes the length the loader stored, not the queried one.
  summary.length = static_cast<std::uint32_t>(scratch->userImageLength);
  // An empty user image still counts as loading, so this is a warning and summary.loads stays
  // true.
  if (scratch->userImageLength == 0) {
    AddFinding(report, Severity::Warning, path, "user-empty",
               "the user image is empty: it loads, but as 0 bytes, and a package is saved only with one");
  }
}

void CheckStartImageFile(const std::string& path, CheckReport& report) {
  PayloadSummary& summary = report.summary.startImage;
  summary.checked = true;
  std::uint32_t length = 0;
  if (!QueryFileLength(path.c_str(), length)) {
    AddFinding(report, Severity::Error, path, "start-unreadable", "the start image cannot be opened, or is 4 GiB or more");
    return;
  }
  // An empty or oversized start image is refused before the loader runs. Each check returns after
  // its single finding.
  if (length == 0) {
    AddFinding(report, Severity::Error, path, "start-empty", "the start image is empty; it is refused");
    return;
  }
  if (length > static_cast<std::uint32_t>(kStartImageSize)) {
    AddFinding(report, Severity::Error, path, "start-too-large",
               "the start image has %u bytes, more than the %d its block holds; it is refused", length,
               kStartImageSize);
    return;
  }
  auto scratch = std::make_unique<ImagePackage>();
  if (!LoadStartImageFile(*scratch, path.c_str())) {
    AddFinding(report, Severity::Error, path, "start-unreadable", "the start image cannot be read in full");
    return;
  }
  summary.loads = true;
  summary.length = length;
  // The bitmap is judged from the bytes as they sit in the loaded block, the same way
  // CheckPackageFile judges a package's start image.
  CheckStartImageBytes(scratch->startImageBlock, length, path, report);
}

void CheckStartImageBytes(const std::uint8_t* bytes, std::uint32_t length, const std::string& file,
                          CheckReport& report) {
  BitmapHeaderRead bitmap = ReadBitmapHeader(bytes, length);
  // The header info reaches the summary even when a problem is found, so a partly read header
  // still shows.
  report.summary.startBitmap = bitmap.info;
  if (bitmap.problem != nullptr) {
    AddFinding(report, Severity::Warning, file, "start-not-bitmap",
               "the start image is not a Windows bitmap: %s; it is sent as it is", bitmap.problem);
  } else if (bitmap.pixelEnd > length) {
    AddFinding(report, Severity::Warning, file, "start-bitmap-truncated",
               "the bitmap's header (%d x %d, %u bits per pixel) needs %llu bytes, the start image has %u",
               bitmap.info.width, bitmap.info.height, static_cast<unsigned>(bitmap.info.bitsPerPixel),
               static_cast<unsigned long long>(bitmap.pixelEnd), length);
  }
}

}  // namespace pictavo::check
