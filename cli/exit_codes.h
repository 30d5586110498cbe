// exit_codes.h: the command line's exit codes, one table (docs/cli.md shows the same).
#pragma once

namespace pictavo::cli {

enum ExitCode : int {
  kDone = 0,           // everything asked for was done
  kBadUsage = 2,       // unknown subcommand or option, missing or conflicting arguments
  kBadInput = 3,       // an input cannot be read or is not valid (check: an error was found)
  kLinkNotOpened = 4,  // the link to the terminal could not be opened
  kWriteFailed = 5,    // the terminal did not confirm or commit a payload
  kOutputFailed = 6,   // an output file or folder could not be written
  kNotVerified = 7,    // written, but a terminal could not report what it holds (an older terminal)
};

}  // namespace pictavo::cli
