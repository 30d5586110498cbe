// console.cpp: standard error output of the command line.
#include "cli/console.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
// Windows names the terminal test and the stream-to-descriptor call with a leading underscore, so
// these macros let StderrIsTerminal be written once for both platforms.
#define PICTAVO_ISATTY _isatty
#define PICTAVO_FILENO _fileno
#else
#include <unistd.h>
#define PICTAVO_ISATTY isatty
#define PICTAVO_FILENO fileno
#endif

namespace pictavo::cli {

// Gives back code unchanged, so a caller can print the error and leave with return Fail(...) in
// one step.
int Fail(int code, const std::string& what, const std::string& why) {
  std::fprintf(stderr, "pictavo: %s: %s\n", what.c_str(), why.c_str());
  return code;
}

void Note(const std::string& text) { std::fprintf(stderr, "pictavo: %s\n", text.c_str()); }

bool StderrIsTerminal() { return PICTAVO_ISATTY(PICTAVO_FILENO(stderr)) != 0; }

}  // namespace pictavo::cli
