// station_report.h: the --report file of a station run: one JSON object per target as it ends, each
// line flushed and forced to the disk, so a run stopped or cut off mid-way leaves what finished.
#pragma once
#include <cstdio>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace pictavo::cli {

class StationReport {
 public:
  StationReport() = default;
  ~StationReport();
  StationReport(const StationReport&) = delete;
  StationReport& operator=(const StationReport&) = delete;

  // Opens file for appending; gives 0 and why when it cannot be.
  int Open(const std::string& file, std::string& why);
  // Appends entry as one line (nothing happens without a file); gives 0 and why when the disk refused it.
  int Append(const nlohmann::json& entry, std::string& why);

 private:
  std::mutex lock_;
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace pictavo::cli
