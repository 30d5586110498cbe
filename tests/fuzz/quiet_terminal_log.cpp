// quiet_terminal_log.cpp: start-up of the targets that drive the reference terminal: its log (a line per
// frame and command on standard error) would cost more than the work under test, so only errors show.
#include "terminal_log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  terminal::SetLogQuiet(true);
  return 0;
}
