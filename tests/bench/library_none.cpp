// Builds without the terminal library: the library's column stays empty.
#include "bench_runs.h"

namespace bench {

bool libraryAvailable() { return false; }

RunResult runLibrary(const Tools&, const EmulatedLink&, const Write&) {
    RunResult r;
    r.note = "no terminal library in this build";
    return r;
}

}  // namespace bench
