// commands.h: the subcommands of pictavo; each gives its exit code (exit_codes.h).
#pragma once
#include <string>

#include "engine/source_load.h"

namespace pictavo::cli {

struct CommandOptions {
  SourcePaths sources;
  std::string output;  // pack: the package file; unpack: the folder
  std::string input;   // unpack, inspect: a package file (inspect: or a screen folder)
  std::string to;      // write: tcp:HOST:PORT or serial:DEVICE[:BAUD]; empty: the window's link settings
  bool json = false;
};

int RunPack(const CommandOptions& options);
int RunUnpack(const CommandOptions& options);
int RunInspect(const CommandOptions& options);
int RunCheck(const CommandOptions& options);
int RunWrite(const CommandOptions& options);

}  // namespace pictavo::cli
