// pictavo-bench: throughput of our link library and of ZMODEM over emulated serial links, side by side.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "../unit/link/support/sample_content.h"
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include "bench_runs.h"
#include "line.h"

namespace bench {

// Truncates or creates the file and reports 1 only when the stream is still good after the write,
// so a file that could not be opened also gives 0.
int writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return f.good() ? 1 : 0;
}

// Sum of every payload's size; main uses it as the denominator of the overhead and waits-per-MiB
// notes.
uint64_t writeBytes(const Write& write) {
    uint64_t n = 0;
    for (const Payload& p : write) n += p.bytes.size();
    return n;
}

// Reads each payload back from dir under its own file name and compares byte for byte. It keeps
// going after a mismatch so found counts every file's bytes; a missing file reads as empty and so
// matches only an empty payload.
bool storedWhole(const std::string& dir, const Write& write, uint64_t& found) {
    bool same = true;
    found = 0;
    for (const Payload& p : write) {
        std::vector<uint8_t> stored;
        readFile(dir + "/" + p.file, stored);
        found += stored.size();
        same = same && stored == p.bytes;
    }
    return same;
}

// 0 only when the file cannot be opened; otherwise the whole content replaces data.
int readFile(const std::string& path, std::vector<uint8_t>& data) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return 0;
    data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return 1;
}

}  // namespace bench

namespace {

// The values the help text's exit-status paragraph promises.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void printHelp() {
    std::printf(
        "Usage: pictavo-bench --relay PATH [--terminal PATH] [options]\n"
        "\n"
        "Writes a random payload over emulated links and prints the throughput of our\n"
        "terminal library and of ZMODEM (lrzsz sz/rz through socat) side by side:\n"
        "  (a) 115,200 baud\n"
        "  (b) 921,600 baud with 16 ms one-way latency\n"
        "  (c) 921,600 baud with one bit flip per 100,000 bytes (both ways)\n"
        "  (d) plain loopback, no relay (library only)\n"
        "  (e) 921,600 baud with 60 ms one-way latency\n"
        "  (f) 115,200 baud with one bit flip per 10,000 bytes (both ways)\n"
        "and first a check of the relay: raw bytes through it, timed at the receiver.\n"
        "This is a benchmark, not a test: it prints figures and asserts none.\n"
        "\n"
        "Options:\n"
        "  --relay PATH      pictavo-relay (required)\n"
        "  --terminal PATH   pictavo-terminal (required for the library's column)\n"
        "  --bytes N         payload size (default 1048576)\n"
        "  --write KIND      single: one random payload of --bytes as the user image\n"
        "                    (default); real: the tool's write, three payloads each over\n"
        "                    its own link: a screen set of --screen-slots JPEG-like slots\n"
        "                    of 51,200 random bytes, a start image of 154,624 and a user\n"
        "                    image of 68,976 random bytes (ZMODEM: the three files in one\n"
        "                    session)\n"
        "  --content KIND    random (default) or compressible: the start image a 24-bit\n"
        "                    bitmap padded with 0xFF, the user image (and a single\n"
        "                    payload) text-like lines\n"
        "  --screen-slots N  slots of the real write's screen set (default 122, 12 blocks)\n"
        "  --runs N          runs of each clean link (default 1)\n"
        "  --check-bytes N   size of the relay check at 115,200 baud (default 262144;\n"
        "                    the 921,600 check uses --bytes)\n"
        "  --seed N          seed of the payload and the bit flips (default 1)\n"
        "  --noisy-runs N    runs of the noisy link (c) with seeds S, S+1, ... (S from --seed);\n"
        "                    the table shows the median run, the notes every run (default 3)\n"
        "  --wire pty|tcp    how both protocols reach the relay: through ptys the\n"
        "                    relay creates, as on a serial port (default), or TCP\n"
        "  --rows LIST       comma-separated subset of check,a,b,c,d,e,f (default\n"
        "                    check,a,b,c,d)\n"
        "  --no-zmodem       skip the ZMODEM column\n"
        "  --no-library      skip the library column\n"
        "  --work DIR        scratch directory, kept afterwards (default: a new one\n"
        "                    under /tmp, removed at the end)\n"
        "  -h, --help        this text\n"
        "\n"
        "Exit status: 0 every run delivered the payload intact, 1 some run failed,\n"
        "2 bad command line.\n");
}

int parseNumber(const char* text, uint64_t& out) {
    // Rejects null, empty text, trailing characters and a leading minus sign, which strtoull would
    // otherwise accept and wrap to a huge value.
    if (!text || !*text) return 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (*end || text[0] == '-') return 0;
    out = v;
    return 1;
}

std::string grouped(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    const size_t dot = s.find('.');
    size_t intEnd = dot == std::string::npos ? s.size() : dot;
    // Inserts a comma every three digits, leftward from the end of the integer part; i > 3 keeps a
    // comma off the front. 1048576 gets commas at 4 then 1, giving 1,048,576; 123456 gets one,
    // giving 123,456.
    for (size_t i = intEnd; i > 3; i -= 3) s.insert(i - 3, ",");
    return s;
}

std::string cell(const bench::RunResult& r, double lineRate, bool fraction, int decimals = 4) {
    // Precedence: a run never made, then a failed run, then either grouped bytes per second or the
    // fraction of line rate; the loopback row has a line rate of 0 and shows a dash.
    if (!r.ran) return "not run";
    if (!r.ok) return "FAILED";
    if (!fraction) return grouped(r.bytesPerSecond, 0);
    if (lineRate <= 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r.bytesPerSecond / lineRate);
    return buf;
}

// The run with the median rate; a failed run counts as the slowest, so a failure shows.
bench::RunResult median(std::vector<bench::RunResult> runs) {
    if (runs.empty()) return {};
    // Any failed run is returned first, so one failure among three noisy runs makes the row and
    // the exit status report failure.
    for (const bench::RunResult& r : runs)
        if (r.ran && !r.ok) return r;
    std::sort(runs.begin(), runs.end(),
              [](const bench::RunResult& a, const bench::RunResult& b) { return a.bytesPerSecond < b.bytesPerSecond; });
    // The sort works on the by-value copy. Index size/2 takes the middle of an odd count (1 of
    // 0..2 for three runs) and the upper middle of an even one (2 of 0..3 for four).
    return runs[runs.size() / 2];
}

// The median's fraction of line rate followed by the range of every run, when there are several.
std::string rangeCell(const std::vector<bench::RunResult>& runs, double lineRate) {
    const bench::RunResult m = median(runs);
    std::string text = cell(m, lineRate, true);
    // The range is added only for two or more runs with a successful median and a real line rate;
    // a successful median means no run that ran has failed.
    if (runs.size() < 2 || !m.ok || lineRate <= 0) return text;
    // lo starts above any real fraction so the first run sets it.
    double lo = 1e300, hi = 0;
    for (const bench::RunResult& r : runs) {
        lo = std::min(lo, r.bytesPerSecond / lineRate);
        hi = std::max(hi, r.bytesPerSecond / lineRate);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, " (%.4f to %.4f)", lo, hi);
    return text + buf;
}

std::string machineNote() {
    std::string cpu = "unknown CPU";
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line)) {
        // Only the first model name line is used, keeping the text after the colon and the space
        // that follows it; without /proc/cpuinfo or such a line the placeholder stays.
        if (line.rfind("model name", 0) == 0) {
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    }
    utsname u{};
    uname(&u);
    return cpu + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, " + u.sysname + " " + u.release;
}

}  // namespace

int main(int argc, char** argv) {
    // Line-buffered so each table row appears as it is printed, even when stdout is a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::Tools tools;
    // 1 << 20 is 1,048,576 bytes and 256 << 10 is 262,144, the defaults the help text names.
    uint64_t bytes = 1 << 20, checkBytes = 256 << 10, seed = 1;
    std::string rows = "check,a,b,c,d";
    uint64_t noisyRepeat = 3, cleanRepeat = 1, screenSlots = 122;
    bool realWrite = false;
    bool compressible = false;
    bool zmodem = true, library = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The option's value is the next argument, or null at the end of the list; needs exits
        // with status 2 on a bad value and otherwise steps i over it.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needs = [&](bool ok) {
            if (!ok) {
                std::fprintf(stderr, "pictavo-bench: bad or missing value for %s (see --help)\n", arg.c_str());
                std::exit(kExitUsage);
            }
            ++i;
        };
        if (arg == "-h" || arg == "--help") {
            printHelp();
            return kExitOk;
        } else if (arg == "--relay") {
            needs(value != nullptr);
            tools.relay = value;
        } else if (arg == "--terminal") {
            needs(value != nullptr);
            tools.terminal = value;
        } else if (arg == "--work") {
            needs(value != nullptr);
            tools.workDir = value;
        } else if (arg == "--rows") {
            needs(value != nullptr);
            rows = value;
        } else if (arg == "--bytes") {
            // Sizes must be positive and at most 256 MiB, that is 268,435,456 bytes.
            needs(parseNumber(value, bytes) && bytes > 0 && bytes <= (256u << 20));
        } else if (arg == "--check-bytes") {
            needs(parseNumber(value, checkBytes) && checkBytes > 0 && checkBytes <= (256u << 20));
        } else if (arg == "--write") {
            needs(value != nullptr && (std::string(value) == "single" || std::string(value) == "real"));
            realWrite = std::string(value) == "real";
        } else if (arg == "--content") {
            needs(value != nullptr && (std::string(value) == "random" || std::string(value) == "compressible"));
            compressible = std::string(value) == "compressible";
        } else if (arg == "--screen-slots") {
            // Each slot is 51,200 bytes, so the cap of 1280 slots keeps the screen set to
            // 65,536,000 bytes.
            needs(parseNumber(value, screenSlots) && screenSlots >= 1 && screenSlots <= 1280);
        } else if (arg == "--runs") {
            needs(parseNumber(value, cleanRepeat) && cleanRepeat >= 1 && cleanRepeat <= 99);
        } else if (arg == "--noisy-runs") {
            needs(parseNumber(value, noisyRepeat) && noisyRepeat >= 1 && noisyRepeat <= 99);
        } else if (arg == "--wire") {
            needs(value != nullptr && (std::string(value) == "pty" || std::string(value) == "tcp"));
            tools.wire = std::string(value) == "tcp" ? bench::Wire::Tcp : bench::Wire::Pty;
        } else if (arg == "--seed") {
            // Any non-negative number is accepted; repeated rows add the run index to it.
            needs(parseNumber(value, seed));
        } else if (arg == "--no-zmodem") {
            zmodem = false;
        } else if (arg == "--no-library") {
            library = false;
        } else {
            std::fprintf(stderr, "pictavo-bench: unknown argument %s (see --help)\n", arg.c_str());
            return kExitUsage;
        }
    }
    // The relay must exist and be executable for this user; without it no row can run, so it is a
    // usage error rather than a failed run.
    if (tools.relay.empty() || access(tools.relay.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "pictavo-bench: --relay must name the pictavo-relay program\n");
        return kExitUsage;
    }
    // Wrapping the list and the row in commas makes the match whole-token: check,a becomes
    // ,check,a, which contains ,a, while a request for c finds nothing inside check.
    auto wanted = [&](const std::string& row) { return ("," + rows + ",").find("," + row + ",") != std::string::npos; };
    std::string libraryNote;
    // A missing library or terminal program only empties the library column and leaves a note
    // printed after the table; the ZMODEM column still runs.
    if (library && !bench::libraryAvailable()) {
        library = false;
        libraryNote = "the library column is empty: this build has no terminal library";
    } else if (library && (tools.terminal.empty() || access(tools.terminal.c_str(), X_OK) != 0)) {
        library = false;
        libraryNote = "the library column is empty: no --terminal program given";
    }
    bool ownWorkDir = false;
    // A scratch directory made here is removed at the end; one given with --work is created if
    // absent (the mkdir result is ignored, so an existing one is fine) and is kept.
    if (tools.workDir.empty()) {
        ownWorkDir = true;
        char tmpl[] = "/tmp/pictavo-bench-XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::fprintf(stderr, "pictavo-bench: cannot create a scratch directory\n");
            return kExitFailure;
        }
        tools.workDir = tmpl;
    } else {
        mkdir(tools.workDir.c_str(), 0755);
    }

    // One generator feeds every random byte in order, so the same seed and options give the same
    // payloads.
    relay::SeededRandom random(seed);
    auto randomBytes = [&](uint64_t n) {
        std::vector<uint8_t> out(n);
        for (auto& b : out) b = static_cast<uint8_t>(random.next() >> 56);
        return out;
    };
    // The single payload is drawn even for a real write because the relay check sends slices of
    // it; with random content it consumes the generator first, so --bytes also changes the real
    // write's random bytes.
    std::vector<uint8_t> payload = compressible ? linktest::SampleContent("text", bytes, seed) : randomBytes(bytes);
    bench::Write write;
    if (realWrite) {
        // Slots start as a JPEG does (the terminal checks that); the rest is as incompressible as one.
        bench::Payload screens{"screen-set.bin", 34, randomBytes(screenSlots * 51200)};
        // Only each slot's first two bytes are overwritten, at offsets 0, 51,200, 102,400 and so
        // on.
        for (uint64_t s = 0; s < screenSlots; ++s) {
            screens.bytes[s * 51200] = 0xFF;
            screens.bytes[s * 51200 + 1] = 0xD8;
        }
        write.push_back(std::move(screens));
        write.push_back({"start-image.bin", 33,
                         compressible ? linktest::SampleContent("padded bitmap", 154624, seed) : randomBytes(154624)});
        write.push_back({"user-image.bin", 35,
                         compressible ? linktest::SampleContent("text", 68976, seed) : randomBytes(68976)});
    } else {
        // A single write is one payload under the user image's name and number.
        write.push_back({"user-image.bin", 35, payload});
    }
    // Default single write: 1,048,576 bytes; default real write: 6,246,400 + 154,624 + 68,976 =
    // 6,470,000 bytes.
    const uint64_t totalBytes = bench::writeBytes(write);

    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    std::printf("Pictavo link benchmark, %s\n", date);
    std::printf("machine: %s\n", machineNote().c_str());
    std::string what;
    for (const bench::Payload& p : write) {
        what += (what.empty() ? "" : ", ") + p.file + " " + grouped(static_cast<double>(p.bytes.size()), 0);
    }
    std::printf("write: %s bytes (%s, seed %llu); programs reach the relay through %s\n\n", what.c_str(),
                realWrite ? "the tool's three payloads, each over its own link" : compressible ? "text-like" : "random",
                static_cast<unsigned long long>(seed), tools.wire == bench::Wire::Pty ? "ptys (as serial ports)" : "TCP");
    bool allOk = true;

    if (wanted("check")) {
        std::printf("Relay check: raw bytes through the relay, timed at the receiver\n\n");
        std::printf("| line | bytes | bytes/s | of line rate |\n|---|---|---|---|\n");
        // 115,200 baud sends --check-bytes and 921,600 sends --bytes, each clipped by the min to
        // the payload's size: with --bytes 100000 both checks send 100,000 bytes.
        const std::vector<std::pair<uint32_t, uint64_t>> checks = {{115200, checkBytes}, {921600, bytes}};
        for (const auto& c : checks) {
            bench::EmulatedLink link;
            link.baud = c.first;
            const std::vector<uint8_t> part(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(
                                                                                   std::min<uint64_t>(c.second, bytes)));
            const bench::RunResult r = bench::runRaw(tools, link, part);
            allOk = allOk && r.ok;
            // Line rate is baud / 10, ten bit times per byte: 115,200 baud gives 11,520 bytes per
            // second. The check's fraction shows five decimals.
            std::printf("| %s baud | %s | %s | %s |\n", grouped(c.first, 0).c_str(),
                        grouped(static_cast<double>(part.size()), 0).c_str(), cell(r, c.first / 10.0, false).c_str(),
                        cell(r, c.first / 10.0, true, 5).c_str());
            // A failed check also clears allOk, so it too gives exit status 1.
            if (!r.ok) std::printf("  (%s)\n", r.note.c_str());
        }
        std::printf("\n");
    }

    std::vector<bench::EmulatedLink> links;
    // Fields in order: label, baud, latency in ms, flip interval in bytes, seed, and for row g the
    // cut point as a fraction of the first payload.
    if (wanted("a")) links.push_back({"(a) 115,200 baud", 115200, 0, 0, seed});
    if (wanted("b")) links.push_back({"(b) 921,600 baud, 16 ms one-way latency", 921600, 16, 0, seed});
    if (wanted("c")) links.push_back({"(c) 921,600 baud, 1 bit flip per 100,000 bytes", 921600, 0, 100000, seed});
    // Baud 0 marks the relay-free row: its line rate is 0, so its fraction cells show a dash and
    // no ZMODEM run is made.
    if (wanted("d")) links.push_back({"(d) loopback TCP, no relay", 0, 0, 0, seed});
    if (wanted("e")) links.push_back({"(e) 921,600 baud, 60 ms one-way latency", 921600, 60, 0, seed});
    if (wanted("f")) links.push_back({"(f) 115,200 baud, 1 bit flip per 10,000 bytes", 115200, 0, 10000, seed});
    // Row g is not in the default list; it runs only when named in --rows.
    if (wanted("g")) {
        // The terminal breaks the link at 90% of the first payload; the figures are the write made again.
        links.push_back({"(g) 921,600 baud, the write again after its link broke at 90% of the first payload", 921600, 0,
                         0, seed, 0.9});
    }

    std::printf("| link | library bytes/s | library of line rate | ZMODEM bytes/s | ZMODEM of line rate |\n");
    std::printf("|---|---|---|---|---|\n");
    std::vector<std::string> notes;
    for (const bench::EmulatedLink& row : links) {
        const double lineRate = row.baud / 10.0;
        // A noisy link is run several times with successive seeds (the same seeds for both protocols).
        const int runs = static_cast<int>(row.flipEvery ? noisyRepeat : cleanRepeat);
        std::vector<bench::RunResult> libRuns, zmRuns;
        for (int i = 0; i < runs; ++i) {
            bench::EmulatedLink link = row;
            // Run i uses seed + i, and both protocols get the same link copy, so their runs meet
            // the same flip seeds.
            link.seed = row.seed + static_cast<uint64_t>(i);
            if (library) libRuns.push_back(bench::runLibrary(tools, link, write));
            // ZMODEM runs only on relayed rows without a cut, so rows d and g get no ZMODEM runs.
            if (zmodem && link.baud && link.cutAt <= 0) zmRuns.push_back(bench::runZmodem(tools, link, write));
        }
        const bench::RunResult lib = median(libRuns), zm = median(zmRuns);
        // Medians carry any failed run, so a failure in any single run sets the exit status to 1.
        if (lib.ran && !lib.ok) allOk = false;
        if (zm.ran && !zm.ok) allOk = false;
        std::printf("| %s | %s | %s | %s | %s |\n", row.label.c_str(), cell(lib, lineRate, false).c_str(),
                    rangeCell(libRuns, lineRate).c_str(), cell(zm, lineRate, false).c_str(),
                    rangeCell(zmRuns, lineRate).c_str());
        auto addNotes = [&](const char* who, const std::vector<bench::RunResult>& list) {
            for (size_t i = 0; i < list.size(); ++i) {
                const bench::RunResult& r = list[i];
                // Each note starts with the label's first three characters, the row letter in
                // brackets such as (c).
                std::string n = row.label.substr(0, 3) + " " + who;
                char buf[200];
                // Seed, fraction and flip count are shown only for noisy or repeated rows; the
                // separator before the time changes with them.
                if (row.flipEvery || runs > 1) {
                    std::snprintf(buf, sizeof buf, ", seed %llu: %.4f of line rate, %llu bits flipped",
                                  static_cast<unsigned long long>(row.seed + i),
                                  lineRate > 0 ? r.bytesPerSecond / lineRate : 0.0,
                                  static_cast<unsigned long long>(r.flips));
                    n += buf;
                }
                std::snprintf(buf, sizeof buf, "%s %.3f s", row.flipEvery || runs > 1 ? "," : ":", r.seconds);
                n += buf;
                if (r.wireBytes[0]) {
                    // Overhead is the carried bytes against the whole write: 1,100,000 carried for
                    // 1,048,576 gives +4.90%.
                    std::snprintf(buf, sizeof buf, "; line carried %llu bytes (%+.2f%% of the payload) and %llu back",
                                  static_cast<unsigned long long>(r.wireBytes[0]),
                                  100.0 * (static_cast<double>(r.wireBytes[0]) / static_cast<double>(totalBytes) - 1.0),
                                  static_cast<unsigned long long>(r.wireBytes[1]));
                    n += buf;
                }
                if (r.waits) {
                    // Scaled to MiB of the write: 12 waits over 6,470,000 bytes give 12 ×
                    // 1,048,576 / 6,470,000 = 1.94 per MiB.
                    std::snprintf(buf, sizeof buf, "; %llu waits for the terminal (%.2f per MiB)",
                                  static_cast<unsigned long long>(r.waits),
                                  static_cast<double>(r.waits) * 1048576.0 / static_cast<double>(totalBytes));
                    n += buf;
                }
                if (row.cutAt > 0 && r.wireBytes[0]) {
                    // For the cut row the excess counts everything carried beyond one copy of the
                    // write, the broken attempt and the repeat together.
                    std::snprintf(buf, sizeof buf,
                                  "; the broken write gave up after %.3f s; both writes carried %lld bytes more than "
                                  "the payload (a block is 524,288)",
                                  r.cutSeconds,
                                  static_cast<long long>(r.wireBytes[0]) - static_cast<long long>(totalBytes));
                    n += buf;
                }
                if (!r.phases.empty()) n += "; seconds: " + r.phases;
                if (!r.note.empty()) n += "; " + r.note;
                notes.push_back(n);
            }
        };
        addNotes("library", libRuns);
        addNotes("ZMODEM", zmRuns);
    }
    std::printf("\n");
    for (const std::string& n : notes) std::printf("%s\n", n.c_str());
    if (!libraryNote.empty()) std::printf("%s\n", libraryNote.c_str());
    // Only a directory this run created is removed, with errors ignored; a --work directory stays
    // for inspection.
    if (ownWorkDir) {
        std::error_code ignored;
        std::filesystem::remove_all(tools.workDir, ignored);
    }
    // 0 only when the relay check and every run that ran delivered intact.
    return allOk ? kExitOk : kExitFailure;
}
