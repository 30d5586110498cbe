// station_report.cpp: appending report lines and forcing each to the disk.
#include "cli/station_report.h"

#include <cerrno>
#include <cstring>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace pictavo::cli {

namespace {
// Gives 1 when the system reports the file's data forced to the device. The fflush before it only
// moves the C buffer to the system.
int ForceToDisk(std::FILE* file) {
#ifdef _WIN32
  return _commit(_fileno(file)) == 0 ? 1 : 0;
#else
  return fsync(fileno(file)) == 0 ? 1 : 0;
#endif
}
}  // namespace

StationReport::~StationReport() {
  if (file_ != nullptr) std::fclose(file_);
}

int StationReport::Open(const std::string& file, std::string& why) {
  // "ab" appends, so a rerun with the same report file adds its lines after the earlier run's, and
  // --skip-verified can read all of them.
  file_ = std::fopen(file.c_str(), "ab");
  if (file_ == nullptr) {
    why = file + ": " + std::strerror(errno);
    return 0;
  }
  path_ = file;
  return 1;
}

int StationReport::Append(const nlohmann::json& entry, std::string& why) {
  // Worker threads call Append at the same time; the lock keeps each line whole and in one piece.
  std::lock_guard<std::mutex> guard(lock_);
  // With no file opened, appending does nothing and counts as success.
  if (file_ == nullptr) return 1;
  const std::string line = entry.dump() + "\n";
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0 ||
      !ForceToDisk(file_)) {
    why = path_ + ": " + std::strerror(errno);
    return 0;
  }
  return 1;
}

}  // namespace pictavo::cli
