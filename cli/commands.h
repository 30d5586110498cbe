// commands.h: the subcommands of pictavo; each gives its exit code (exit_codes.h).
#pragma once
#include <string>
#include <vector>

#include "engine/source_load.h"

namespace pictavo::cli {

struct CommandOptions {
  SourcePaths sources;
  std::string output;  // pack: the package file; unpack: the folder
  std::string input;   // unpack, inspect: a package file (inspect: or a screen folder)
  std::string to;      // write: tcp:HOST:PORT or serial:DEVICE[:BAUD]; empty: the window's link settings
  bool json = false;
  // write, several terminals at once (the production station):
  std::vector<std::string> toList;  // every --to
  std::string targetsFile;          // --targets
  int parallel = 0;                 // targets written at once; 0: all
  int retries = 0;                  // further attempts of a failed target
  std::string reportFile;           // --report: JSON lines, one per target
  std::string skipVerified;         // --skip-verified: a former report
  bool StationMode() const {
    return toList.size() > 1 || !targetsFile.empty() || parallel != 0 || retries != 0 || !reportFile.empty() ||
           !skipVerified.empty();
  }
};

int RunPack(const CommandOptions& options);
int RunUnpack(const CommandOptions& options);
int RunInspect(const CommandOptions& options);
int RunCheck(const CommandOptions& options);
int RunWrite(const CommandOptions& options);
int RunStation(const CommandOptions& options);  // write to several terminals (station_command.cpp)

}  // namespace pictavo::cli
