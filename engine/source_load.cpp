// source_load.cpp: the window's loaders, with a reason for each failure instead of a message box.
#include "engine/source_load.h"

#include <cstdio>

#include "package/package_file.h"
#include "package/payload_files.h"
#include "platform/file_access.h"

namespace pictavo {

namespace {

std::string Index(std::int32_t index) {
  char text[16];
  // Pads to at least two digits: index 3 gives "03", and 123 gives "123"; 16 bytes hold any int.
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(index));
  return text;
}

void Add(std::vector<LoadFinding>& findings, LoadFinding::Severity severity, const std::string& file,
         const std::string& message) {
  findings.push_back({severity, file, message});
}

// Why a file could not be loaded when the loader said only no.
std::string Unloadable(const std::string& path) {
  std::uint32_t length = 0;
  // The only test is whether the length query opens the file; a file that opens is taken to have
  // failed in reading or allocation.
  if (!QueryFileLength(path.c_str(), length)) return "cannot be opened (missing, a folder, or no access)";
  return "cannot be read in full, or there is no memory for it";
}

int LoadScreens(ImagePackage& package, const std::string& folder, std::vector<LoadFinding>& findings) {
  int unreadable = 0;
  ScreenSetEnd end;
  ScreenSetLoad outcome = LoadScreenSetInto(package, folder.c_str(), [&](const char*) { ++unreadable; }, &end);
  // An empty or unsearchable folder counts as one error, and the set is left unchecked.
  if (outcome == ScreenSetLoad::NoMatchingFile) {
    Add(findings, LoadFinding::Error, folder, "holds no *.jpg file (or cannot be searched)");
    return 1;
  }
  if (outcome == ScreenSetLoad::Failed) {
    Add(findings, LoadFinding::Error, folder, "no screen slot could be filled: " + DescribeScreenSetEnd(end));
    return 1;
  }
  // Whole slots actually filled. With 5 files and 3 slots filled, the warning reads "5 *.jpg
  // files, 3 placed" followed by where the set ended.
  std::int32_t slots = package.screenSetLength / kScreenSlotSize;
  if (slots < package.screenFileCount) {
    Add(findings, LoadFinding::Warning, folder,
        std::to_string(package.screenFileCount) + " *.jpg files, " + std::to_string(slots) +
            " placed: the set ends at " + DescribeScreenSetEnd(end));
  }
  // A short set is only a warning, so it adds no error.
  return 0;
}

}  // namespace

std::string DescribeScreenSetEnd(const ScreenSetEnd& end) {
  switch (end.cause) {
    case ScreenSetEnd::AllPlaced: return "the last file (every *.jpg file placed)";
    case ScreenSetEnd::NoFile: return "index " + Index(end.index) + ": no file name starts with " + Index(end.index);
    case ScreenSetEnd::TooLarge: return "index " + Index(end.index) + ": its file is larger than 51,200 bytes";
    case ScreenSetEnd::Unreadable:
      return "index " + Index(end.index) + ": its file cannot be read in full (or its path is over 255 characters)";
    case ScreenSetEnd::BlockFull: return "index " + Index(end.index) + ": the folder changed while it was read";
    // NotPacked and any unlisted cause share one text.
    case ScreenSetEnd::NotPacked: default: return "nothing listed";
  }
}

int LoadSources(ImagePackage& package, const SourcePaths& paths, std::vector<LoadFinding>& findings) {
  int errors = 0;
  // Each source is tried in turn (user, start, screens, package), and a failure never stops the
  // later ones.
  if (!paths.user.empty() && !LoadUserImageFile(package, paths.user.c_str())) {
    Add(findings, LoadFinding::Error, paths.user, Unloadable(paths.user));
    ++errors;
  }
  if (!paths.start.empty() && !LoadStartImageFile(package, paths.start.c_str())) {
    std::uint32_t length = GetFileLength(paths.start.c_str());
    // The cause is picked from the file's length. A 200000-byte file gives "200000 bytes; a start
    // image holds at most 154,624"; length 0 gives the empty text; any other length falls back to
    // Unloadable.
    std::string why = length > static_cast<std::uint32_t>(kStartImageSize)
                          ? std::to_string(length) + " bytes; a start image holds at most 154,624"
                          : (length == 0 ? "is empty or cannot be opened" : Unloadable(paths.start));
    Add(findings, LoadFinding::Error, paths.start, why);
    ++errors;
  }
  if (!paths.screens.empty()) errors += LoadScreens(package, paths.screens, findings);
  if (!paths.package.empty() && !LoadPackageFile(package, paths.package.c_str())) {
    std::uint32_t length = 0;
    // The message is chosen in order: not opened, then empty, then a header that does not match
    // the size.
    bool opened = QueryFileLength(paths.package.c_str(), length);
    Add(findings, LoadFinding::Error, paths.package,
        !opened ? "cannot be opened (missing, a folder, or no access)"
                : length == 0 ? "is empty"
                              : "is no package file: its 12-byte header does not match its size (or no memory)");
    ++errors;
  }
  // Only Error findings are counted; screen-set warnings are added to findings but not to this
  // total.
  return errors;
}

}  // namespace pictavo
