// screen_folder_check.cpp: which entries of a screen folder fill which slot, and why the others do not.
#include "check/screen_folder_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "check/findings.h"
#include "check/screen_slots.h"
#include "package/screen_set.h"

namespace pictavo::check {

namespace {

// The index a name begins with, as FindIndexedFile compares it: two ASCII digits; -1 without them.
int LeadingIndex(const std::string& name) {
  if (name.size() < 2 || name[0] < '0' || name[0] > '9' || name[1] < '0' || name[1] > '9') return -1;
  return (name[0] - '0') * 10 + (name[1] - '0');
}

// The name part of a path the folder search listed as folder, a backslash and the name.
std::string NameOf(const std::string& folder, const char* listed) {
  return std::string(listed + std::min(std::strlen(listed), folder.size() + 1));
}

// The path findings show: folder and name joined by this system's separator. The loader joins them
// with a backslash, which the POSIX back end also reads as one, but a person there expects '/'.
std::string ShownPath(const std::string& folder, const char* listed) {
#ifdef _WIN32
  const char separator = '\\';
#else
  const char separator = '/';
#endif
  std::string shown = folder;
  if (shown.empty() || (shown.back() != '/' && shown.back() != '\\')) shown += separator;
  return shown + NameOf(folder, listed);
}

// Every entry of the folder that the "*.jpg" search leaves out.
void ReportNotTaken(const std::string& folder, const FileList& matching, CheckReport& report) {
  FileList all;
  if (!ListFiles(folder.c_str(), "*", all)) return;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < matching.size(); ++i) taken.insert(matching.at(i));
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (taken.count(all.at(i)) != 0) continue;
    AddFinding(report, Severity::Warning, ShownPath(folder, all.at(i)), "screen-not-taken",
               "%s is not taken: only names ending in .jpg (any letter case) are", NameOf(folder, all.at(i)).c_str());
  }
}

// Names a few of the files left out, so the message stays one readable sentence.
std::string SomeNames(const std::vector<std::string>& paths) {
  constexpr std::size_t kShown = 5;
  std::string names;
  for (std::size_t i = 0; i < paths.size() && i < kShown; ++i) names += (i == 0 ? "" : ", ") + BaseName(paths[i]);
  if (paths.size() > kShown) names += " and " + std::to_string(paths.size() - kShown) + " more";
  return names;
}

// Why the packing stopped at index end, which the list still had room for.
void ReportEnd(const std::string& folder, const FileList& list, std::int32_t end,
               const std::vector<std::string>& leftOutPaths, CheckReport& report) {
  const std::string leftOut = SomeNames(leftOutPaths);
  auto working = std::make_unique<std::uint8_t[]>(kScreenSlotSize);
  std::uint32_t size = 0;
  IndexedFileRead read = ReadIndexedFile(list, folder.c_str(), end, kScreenSlotSize, working.get(), size);
  const std::string file =
      read == IndexedFileRead::NoFile ? folder : ShownPath(folder, FindIndexedFile(list, folder.c_str(), end));
  char outcome[160];
  if (end == 0) {
    std::snprintf(outcome, sizeof outcome, "the whole set is refused");
  } else {
    std::snprintf(outcome, sizeof outcome, "the set ends after %d slot%s%s%s", end, end == 1 ? "" : "s",
                  leftOut.empty() ? "" : ", leaving out ", leftOut.c_str());
  }
  switch (read) {
    case IndexedFileRead::NoFile:
      if (end != 0 && leftOut.empty()) return;  // the numbering simply ends here
      AddFinding(report, end == 0 ? Severity::Error : Severity::Warning, file, "screen-gap",
                 "no file name begins with %02d: %s", end, outcome);
      return;
    case IndexedFileRead::TooLarge:
      AddFinding(report, Severity::Error, file, "screen-too-large",
                 "the file has %u bytes, more than a %d-byte slot: %s", size, kScreenSlotSize, outcome);
      return;
    case IndexedFileRead::Unreadable:
      AddFinding(report, Severity::Error, file, "screen-unreadable",
                 "the file cannot be read in full, or its path is longer than 255 characters: %s", outcome);
      return;
    case IndexedFileRead::Read:
      // Readable now, yet the load stopped: the folder changed meanwhile, or memory ran out.
      if (end == 0) {
        AddFinding(report, Severity::Error, folder, "screen-refused",
                   "the set could not be loaded: too many entries for memory, or the folder changed meanwhile");
      }
      return;
  }
}

}  // namespace

void CheckScreenFolder(const std::string& folder, CheckReport& report) {
  PayloadSummary& summary = report.summary.screenSet;
  summary.checked = true;
  auto scratch = std::make_unique<ImagePackage>();
  ScreenSetLoad load = LoadScreenSetInto(*scratch, folder.c_str(), MessageCallback());

  FileList list;
  if (!ListFiles(folder.c_str(), kScreenFilePattern, list)) {
    AddFinding(report, Severity::Error, folder, "screen-folder-unreadable",
               "the folder's entries cannot be listed: its path is too long, or memory ran out");
    return;
  }
  ReportNotTaken(folder, list, report);
  if (load == ScreenSetLoad::NoMatchingFile) {
    AddFinding(report, Severity::Error, folder, "screen-none",
               "no entry matches *.jpg (or the folder cannot be read): no screen set would load");
    return;
  }

  const std::int32_t slots = load == ScreenSetLoad::Loaded ? scratch->screenSetLength / kScreenSlotSize : 0;
  std::vector<std::string> slotFiles;
  std::set<std::string> used;
  for (std::int32_t i = 0; i < slots; ++i) {
    const char* listed = FindIndexedFile(list, folder.c_str(), i);
    used.insert(listed);
    slotFiles.push_back(ShownPath(folder, listed));
  }
  used.insert(FindIndexedFile(list, folder.c_str(), slots));  // reported with the end of the set

  // Entries that fill no slot: a second name for a filled index, names without two leading digits,
  // and everything numbered from the index where the set ended.
  std::vector<std::string> leftOut;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (used.count(list.at(i)) != 0) continue;
    const std::string name = NameOf(folder, list.at(i));
    const std::string shown = ShownPath(folder, list.at(i));
    const int index = LeadingIndex(name);
    if (index < 0) {
      AddFinding(report, Severity::Warning, shown, "screen-unnumbered",
                 "%s does not begin with two digits: it fills no slot", name.c_str());
    } else if (index < slots) {
      AddFinding(report, Severity::Warning, shown, "screen-duplicate",
                 "%s is left out: slot %02d takes %s (only the first two characters of a name count)", name.c_str(),
                 index, BaseName(slotFiles[static_cast<std::size_t>(index)]).c_str());
    } else if (load == ScreenSetLoad::Loaded) {  // a refused set is reported once, by its cause
      leftOut.push_back(shown);
    }
  }
  if (static_cast<std::size_t>(slots) < list.size()) ReportEnd(folder, list, slots, leftOut, report);
  for (const std::string& shown : leftOut) {
    AddFinding(report, Severity::Warning, shown, "screen-left-out", "%s is left out: the set ends after %d slot%s",
               BaseName(shown).c_str(), slots, slots == 1 ? "" : "s");
  }

  if (load != ScreenSetLoad::Loaded) return;
  summary.loads = true;
  summary.length = static_cast<std::uint32_t>(scratch->screenSetLength);
  CheckScreenSlots(scratch->screenSetData.data(), summary.length, slotFiles, report);
}

}  // namespace pictavo::check
