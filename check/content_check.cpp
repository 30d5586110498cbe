// content_check.cpp: runs the check of each given source; nothing thrown gets out.
#include "check/content_check.h"

#include <new>

#include "check/findings.h"
#include "check/jpeg_decode.h"
#include "check/package_check.h"
#include "check/payload_file_check.h"
#include "check/screen_folder_check.h"

namespace pictavo::check {

namespace {

template <typename Check>
void Guarded(Check check, const std::string& path, CheckReport& report) noexcept {
  if (path.empty()) return;
  try {
    check(path, report);
  } catch (...) {
    // Only allocation can throw here; the finding itself may not fit either, and then there is nothing to say.
    try {
      AddFinding(report, Severity::Error, path, "check-out-of-memory", "memory ran out while checking this source");
    } catch (...) {
    }
  }
}

}  // namespace

CheckReport CheckSources(const CheckInputs& inputs) noexcept {
  CheckReport report;
  report.summary.jpegDecoding = JpegDecodingAvailable();
  Guarded(CheckUserImageFile, inputs.userImagePath, report);
  Guarded(CheckStartImageFile, inputs.startImagePath, report);
  Guarded(CheckScreenFolder, inputs.screenFolder, report);
  bool mixed = !inputs.userImagePath.empty() || !inputs.startImagePath.empty() || !inputs.screenFolder.empty();
  if (!mixed) {
    Guarded(CheckPackageFile, inputs.packagePath, report);
  } else {
    Guarded([](const std::string& path, CheckReport& out) {
      AddFinding(out, Severity::Error, path, "inputs-mixed",
                 "a package file is checked on its own, without user image, start image or screen folder");
    }, inputs.packagePath, report);
  }
  return report;
}

}  // namespace pictavo::check
