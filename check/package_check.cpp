// package_check.cpp: the header's verdict from the reader's own rule, then the payload checks.
#include "check/package_check.h"

#include <memory>
#include <vector>

#include "check/findings.h"
#include "check/payload_file_check.h"
#include "check/screen_slots.h"
#include "package/package_file.h"
#include "platform/file_access.h"

namespace pictavo::check {

namespace {

// Reports why the reader would refuse the header; gives 0 then.
int CheckHeader(const std::string& path, std::uint32_t fileLength, PackageHeader& header, CheckReport& report) {
  // Reads at most the header's size. A shorter file gets only the bytes it has, with the rest left
  // zero, so that ReadPackageHeader can judge the length itself against fileLength: a 10-byte file
  // reads 10 bytes and is reported as TooShort.
  std::uint8_t bytes[kPackageHeaderSize] = {};
  std::uint32_t wanted = fileLength < static_cast<std::uint32_t>(kPackageHeaderSize) ? fileLength : kPackageHeaderSize;
  if (ReadFileAt(path.c_str(), bytes, 0, wanted) != wanted) {
    AddFinding(report, Severity::Error, path, "package-unreadable", "the package file cannot be read");
    return 0;
  }
  // The verdict comes from ReadPackageHeader, so each refusal matches what loading would do. The
  // messages below take their lengths from the header that this call has filled.
  switch (ReadPackageHeader(bytes, fileLength, header)) {
    case PackageHeaderFault::None:
      return 1;
    case PackageHeaderFault::TooShort:
      AddFinding(report, Severity::Error, path, "package-too-short",
                 "the package file has %u bytes, fewer than its %d-byte header; it is refused", fileLength,
                 kPackageHeaderSize);
      return 0;
    case PackageHeaderFault::StartTooLarge:
      AddFinding(report, Severity::Error, path, "package-start-too-large",
                 "the header's start image length %u is above %d; the package is refused", header.startLength,
                 kStartImageSize);
      return 0;
    case PackageHeaderFault::PastEnd:
      AddFinding(report, Severity::Error, path, "package-past-end",
                 "the header's lengths (user %u, start %u, screen %u) end at byte %llu, but the file has %u bytes; "
                 "the package is refused",
                 header.userLength, header.startLength, header.screenLength,
                 static_cast<unsigned long long>(header.end()), fileLength);
      return 0;
    case PackageHeaderFault::TooLargeToHold:
      AddFinding(report, Severity::Error, path, "package-too-large",
                 "a payload length in the header is 2 GiB or more; the package is refused");
      return 0;
  }
  // Reached only for a fault value that none of the cases above lists, and it counts as a refusal.
  return 0;
}

}  // namespace

void CheckPackageFile(const std::string& path, CheckReport& report) {
  LoadSummary& summary = report.summary;
  // All four payloads are marked checked before anything can fail, so an early return leaves them
  // reported as checked but not loading.
  summary.package.checked = summary.userImage.checked = summary.startImage.checked = summary.screenSet.checked = true;
  std::uint32_t fileLength = 0;
  if (!QueryFileLength(path.c_str(), fileLength)) {
    AddFinding(report, Severity::Error, path, "package-unreadable", "the package file cannot be opened, or is 4 GiB or more");
    return;
  }
  // An empty file is refused here, before any header read, so a zero-byte read is never judged as
  // a header.
  if (fileLength == 0) {
    AddFinding(report, Severity::Error, path, "package-empty", "the package file is empty; it is refused");
    return;
  }
  PackageHeader header;
  // The full load runs only after the header passes. A refused package is then reported once, by
  // its cause, rather than again as a generic read failure.
  if (!CheckHeader(path, fileLength, header, report)) return;
  // The loader fills a scratch package, and the start image block and screen set data read below
  // come from it.
  auto scratch = std::make_unique<ImagePackage>();
  if (!LoadPackageFile(*scratch, path.c_str())) {
    AddFinding(report, Severity::Error, path, "package-unreadable",
               "the package file cannot be read in full, or is too large to hold");
    return;
  }
  // Summaries are set only after a full load, so a refused package keeps loads false.
  summary.package = PayloadSummary{true, true, fileLength};
  summary.userImage = PayloadSummary{true, true, header.userLength};
  summary.startImage = PayloadSummary{true, true, header.startLength};
  summary.screenSet = PayloadSummary{true, true, header.screenLength};
  // PastEnd was ruled out above, so header.end() is at most fileLength here and the subtraction
  // cannot wrap.
  if (header.end() < fileLength) {
    AddFinding(report, Severity::Warning, path, "package-trailing-bytes",
               "%llu bytes after the payloads are ignored", static_cast<unsigned long long>(fileLength - header.end()));
  }

  if (header.userLength == 0) {
    AddFinding(report, Severity::Warning, path, "user-empty", "the package's user image is empty: it loads as 0 bytes");
  }
  if (header.screenLength == 0) {
    AddFinding(report, Severity::Warning, path, "package-screens-empty",
               "the package's screen set is empty: the terminal receives no screens");
  }
  if (header.startLength == 0) {
    AddFinding(report, Severity::Warning, path, "package-start-empty",
               "the start image length is 0: the terminal receives a start image block of 0xFF only");
  } else {
    // Only the first startLength bytes of the block are checked as the picture, and the rest is
    // treated as fill.
    CheckStartImageBytes(scratch->startImageBlock, header.startLength, path, report);
  }

  // A partial last slot is only a warning: CheckScreenSlots still checks it at its shorter size.
  if (header.screenLength % kScreenSlotSize != 0) {
    AddFinding(report, Severity::Warning, path, "package-partial-slot",
               "the screen set has %u bytes, not a whole number of %d-byte slots", header.screenLength,
               kScreenSlotSize);
  }
  // The division rounds up. With 51,200-byte slots, 51,300 bytes give 2 slots, the second holding
  // 100 bytes.
  std::size_t slots = (header.screenLength + kScreenSlotSize - 1) / kScreenSlotSize;
  // Every slot names the package file itself, since slots carried in a package have no file of
  // their own.
  CheckScreenSlots(scratch->screenSetData.data(), header.screenLength, std::vector<std::string>(slots, path), report);
}

}  // namespace pictavo::check
