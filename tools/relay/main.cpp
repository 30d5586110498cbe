// pictavo-relay: carries a byte stream between two endpoints as a slow, optionally late and noisy serial line.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "endpoint.h"
#include "line.h"
#include "pictavo_version.h"

namespace {

using relay::Endpoint;
using relay::LineConfig;
using relay::LineDirection;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Set only by the SIGINT/SIGTERM handler installed in main; the main loop and waitForConnections
// test it after each ppoll, which is the only place those signals are unblocked.
volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// Returns CLOCK_MONOTONIC as nanoseconds in one int64, e.g. tv_sec 5 and tv_nsec 250000000 give
// 5250000000; every time handed to LineDirection comes from here, so all line times share this
// clock.
int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void printHelp() {
    std::printf(
        "Usage: pictavo-relay [options] ENDPOINT_A ENDPOINT_B\n"
        "\n"
        "Carries a byte stream between two endpoints as a serial line would: each\n"
        "direction at baud/10 bytes per second (8N1), with optional one-way latency\n"
        "and random bit flips. An idle line saves up no credit.\n"
        "\n"
        "Endpoints:\n"
        "  tcp-listen:[HOST:]PORT  accept one connection (HOST defaults to 127.0.0.1;\n"
        "                          PORT 0 picks a free port, printed on start)\n"
        "  tcp:HOST:PORT           connect (refused connections are retried)\n"
        "  pty[:LINK]              create a pty; its path is printed and, with LINK,\n"
        "                          a symbolic link LINK points to it\n"
        "  dev:PATH or /PATH       an existing device, e.g. one end of a socat pty pair\n"
        "\n"
        "Options:\n"
        "  --baud N              line rate in bits per second (default 115200)\n"
        "  --latency MS          one-way latency added to each direction (default 0;\n"
        "                        fractions allowed); throughput is not reduced\n"
        "  --flip-every N        flip one random bit per N bytes on average (default off)\n"
        "  --flip-dir DIR        where flips happen: a2b, b2a or both (default both)\n"
        "  --cut-after BYTES     break the line from a to b once it carried BYTES:\n"
        "                        what a sends in the next --cut-ms is lost (default off)\n"
        "  --cut-ms MS           how long the break lasts (default 5000)\n"
        "  --seed N              seed of the flips; the same seed and bytes give the\n"
        "                        same flips (default 1)\n"
        "  --buffer BYTES        bytes that may wait for the line in each direction,\n"
        "                        like a transmit buffer; beyond it the source is not\n"
        "                        read (default 4096)\n"
        "  --socket-buffer BYTES receive and send buffer size of the relay's TCP\n"
        "                        sockets (default 4096; 0 = the kernel's automatic\n"
        "                        sizing). Small buffers keep a writer from running\n"
        "                        far ahead of the line, as a serial driver would\n"
        "  --tick-us N           shortest sleep between releases (default 250)\n"
        "  --connect-timeout S   how long tcp: endpoints retry (default 10)\n"
        "  -h, --help            this text\n"
        "  --version             the version of this build\n"
        "\n"
        "Standard output: one line per endpoint once it is ready, a line when bytes\n"
        "start to flow, and at the end one line per direction with the bytes carried,\n"
        "the flips injected and the delivery rate measured from the first to the last\n"
        "byte delivered. The relay ends when both directions have reached end of\n"
        "stream and delivered everything (a pty or device never ends by itself), or\n"
        "on SIGINT/SIGTERM.\n"
        "\n"
        "Exit status: 0 done, 1 an endpoint failed, 2 bad command line.\n");
}

// Accepts only plain decimal digits (no sign, space or empty text) and leaves out untouched on
// failure. The check before each step rejects any value above maxValue without overflowing. With
// maxValue 100: v=9 and digit 9 pass, since (100-9)/10=9 and 9 is not above 9, giving 99. v=10 and
// digit 1 fail, since (100-1)/10=9, so 101 is refused.
int parseUnsigned(const char* text, uint64_t maxValue, uint64_t& out) {
    if (!text || !*text) return 0;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (v > (maxValue - digit) / 10) return 0;
        v = v * 10 + digit;
    }
    out = v;
    return 1;
}

// The whole text must be a number (strtod still skips leading white space). !(ms >= 0) also
// rejects NaN, and the one-hour cap rejects infinity. The result is rounded to the nearest
// nanosecond, e.g. "1.5" gives 1500000 ns.
int parseMs(const char* text, int64_t& ns) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    errno = 0;
    const double ms = std::strtod(text, &end);
    if (errno || *end || !(ms >= 0) || ms > 3'600'000) return 0;
    ns = static_cast<int64_t>(ms * 1e6 + 0.5);
    return 1;
}

// The cut and the flip-direction flags are kept outside line because main applies them per
// direction: the cut only to a->b, and flips by clearing flipEvery in the direction that is off.
struct Options {
    LineConfig line;
    bool flipAtoB = true;
    bool flipBtoA = true;
    uint64_t cutAfter = 0;
    int64_t cutNs = 5'000'000'000;
    int64_t tickNs = 250'000;
    int connectTimeoutMs = 10'000;
    int socketBuffer = 4096;
    std::string a, b;
};

// Returns 0 after printing a message to stderr, or 1 with both endpoints set; -h and --version
// exit the process here. A repeated option keeps its last value. Only arguments beginning with
// "--" are checked as options, so "-" or "-x" become endpoints.
int parseOptions(int argc, char** argv, Options& o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, so an option's value is never seen again as
        // an endpoint; it yields null when the option is last.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "pictavo-relay: %s needs a value\n", arg.c_str());
                return nullptr;
            }
            return argv[++i];
        };
        uint64_t n = 0;
        if (arg == "-h" || arg == "--help") {
            printHelp();
            std::exit(kExitOk);
        } else if (arg == "--version") {
            std::printf("pictavo-relay %s\n", PICTAVO_BUILD_STRING);
            std::exit(kExitOk);
        } else if (arg == "--baud") {
            const char* v = value();
            // The lower bound keeps baud/10 at one byte a second or more; the upper bound fits the
            // uint32_t field.
            if (!v || !parseUnsigned(v, 100'000'000, n) || n < 10) {
                std::fprintf(stderr, "pictavo-relay: --baud must be a number from 10 to 100000000\n");
                return 0;
            }
            o.line.baud = static_cast<uint32_t>(n);
        } else if (arg == "--latency") {
            const char* v = value();
            if (!v || !parseMs(v, o.line.latencyNs)) {
                std::fprintf(stderr, "pictavo-relay: --latency must be milliseconds from 0 to 3600000\n");
                return 0;
            }
        } else if (arg == "--flip-every") {
            const char* v = value();
            // At least 1, because 0 in LineConfig means no flips at all; --cut-after below has the
            // same rule, with 0 meaning never.
            if (!v || !parseUnsigned(v, 1'000'000'000'000ull, n) || n < 1) {
                std::fprintf(stderr, "pictavo-relay: --flip-every must be a number of bytes, at least 1\n");
                return 0;
            }
            o.line.flipEvery = n;
        } else if (arg == "--cut-after") {
            const char* v = value();
            if (!v || !parseUnsigned(v, 1'000'000'000'000ull, n) || n < 1) {
                std::fprintf(stderr, "pictavo-relay: --cut-after must be a number of bytes, at least 1\n");
                return 0;
            }
            o.cutAfter = n;
        } else if (arg == "--cut-ms") {
            const char* v = value();
            if (!v || !parseMs(v, o.cutNs)) {
                std::fprintf(stderr, "pictavo-relay: --cut-ms must be milliseconds from 0 to 3600000\n");
                return 0;
            }
        } else if (arg == "--flip-dir") {
            const char* v = value();
            // A missing value becomes the empty string, which matches no direction and falls to
            // the error.
            const std::string d = v ? v : "";
            if (d == "a2b") {
                o.flipAtoB = true;
                o.flipBtoA = false;
            } else if (d == "b2a") {
                o.flipAtoB = false;
                o.flipBtoA = true;
            } else if (d == "both") {
                o.flipAtoB = o.flipBtoA = true;
            } else {
                std::fprintf(stderr, "pictavo-relay: --flip-dir must be a2b, b2a or both\n");
                return 0;
            }
        } else if (arg == "--seed") {
            const char* v = value();
            if (!v || !parseUnsigned(v, UINT64_MAX, n)) {
                std::fprintf(stderr, "pictavo-relay: --seed must be a non-negative number\n");
                return 0;
            }
            o.line.seed = n;
        } else if (arg == "--buffer") {
            const char* v = value();
            if (!v || !parseUnsigned(v, 64u << 20, n) || n < 1) {
                std::fprintf(stderr, "pictavo-relay: --buffer must be from 1 to 67108864 bytes\n");
                return 0;
            }
            o.line.bufferBytes = static_cast<size_t>(n);
        } else if (arg == "--tick-us") {
            const char* v = value();
            // 0 is allowed and means no minimum sleep between wake-ups.
            if (!v || !parseUnsigned(v, 1'000'000, n)) {
                std::fprintf(stderr, "pictavo-relay: --tick-us must be from 0 to 1000000\n");
                return 0;
            }
            o.tickNs = static_cast<int64_t>(n) * 1000;
        } else if (arg == "--socket-buffer") {
            const char* v = value();
            if (!v || !parseUnsigned(v, 64u << 20, n)) {
                std::fprintf(stderr, "pictavo-relay: --socket-buffer must be from 0 to 67108864 bytes\n");
                return 0;
            }
            o.socketBuffer = static_cast<int>(n);
        } else if (arg == "--connect-timeout") {
            const char* v = value();
            if (!v || !parseUnsigned(v, 3600, n)) {
                std::fprintf(stderr, "pictavo-relay: --connect-timeout must be from 0 to 3600 seconds\n");
                return 0;
            }
            o.connectTimeoutMs = static_cast<int>(n) * 1000;
        } else if (arg.size() > 1 && arg[0] == '-' && arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "pictavo-relay: unknown option %s (see --help)\n", arg.c_str());
            return 0;
        } else {
            positional.push_back(arg);
        }
        if (g_stop) return 0;
    }
    // The first endpoint becomes a and the second b, which fixes the direction that --cut-after
    // and --flip-dir refer to.
    if (positional.size() != 2) {
        std::fprintf(stderr, "pictavo-relay: expected two endpoints, got %zu (see --help)\n", positional.size());
        return 0;
    }
    o.a = positional[0];
    o.b = positional[1];
    return 1;
}

// One direction of the line: source endpoint -> line model -> destination endpoint.
struct Direction {
    const char* name;
    Endpoint* src;
    Endpoint* dst;
    LineDirection line;
    // Holds released bytes from outPos onward, so a partial write only moves outPos and does not
    // shift the vector each time.
    std::vector<uint8_t> out;   // released bytes the destination has not taken yet
    size_t outPos = 0;
    bool srcEnded = false;      // end of stream (or error) read from the source
    // Never cleared once set: from then on, released bytes are counted in dropped instead of
    // written.
    bool dstFailed = false;     // destination refused bytes; the rest is dropped
    bool finished = false;
    uint64_t written = 0;
    uint64_t dropped = 0;
    // Stays -1 until the first successful write. printCounters prints a rate only when lastWriteNs
    // is later than this.
    int64_t firstWriteNs = -1;
    // The bytes of the first write are left out of the rate, since no time span lies before them.
    uint64_t firstWriteBytes = 0;
    int64_t lastWriteNs = -1;

    Direction(const char* n, Endpoint* s, Endpoint* d, const LineConfig& c) : name(n), src(s), dst(d), line(c) {}
    size_t pendingOut() const { return out.size() - outPos; }
};

// Bytes released but not yet taken by the destination beyond which the source is no longer read.
constexpr size_t kOutLimit = 64 * 1024;

// Reads no more than room, so the line model never holds more than its transmit buffer; every byte
// read in one call is accepted with the same arrival time. A source that returns 0 or a hard error
// ends this direction's input for good, while EAGAIN or EINTR only ends this pass.
void readSource(Direction& d, int64_t now) {
    if (d.srcEnded || d.finished) return;
    size_t room = d.line.room(now);
    uint8_t buf[16384];
    while (room > 0) {
        const size_t want = room < sizeof buf ? room : sizeof buf;
        const ssize_t n = read(d.src->fd, buf, want);
        if (n > 0) {
            d.line.accept(buf, static_cast<size_t>(n), now);
            room -= static_cast<size_t>(n);
            // A short read means the descriptor had nothing more just now, which saves the extra
            // read that would only return EAGAIN.
            if (static_cast<size_t>(n) < want) return;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        // 0 or an error such as a reset or a hang-up: the source has nothing more to say.
        d.srcEnded = true;
        return;
    }
}

// First moves every byte whose release time has come into out, then writes until the destination
// would block. A write returning 0 or a hard error marks the destination failed, and everything
// still waiting is counted as dropped.
void writeDestination(Direction& d, int64_t now) {
    d.line.release(now, d.out);
    while (d.pendingOut() > 0 && !d.dstFailed) {
        const ssize_t n = write(d.dst->fd, d.out.data() + d.outPos, d.pendingOut());
        if (n > 0) {
            if (d.firstWriteNs < 0) {
                // The loop's now is used, not the exact time of the write, so every write in one
                // pass shares a timestamp.
                d.firstWriteNs = now;
                d.firstWriteBytes = static_cast<uint64_t>(n);
            }
            d.lastWriteNs = now;
            d.written += static_cast<uint64_t>(n);
            d.outPos += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        d.dstFailed = true;
    }
    if (d.dstFailed) {
        d.dropped += d.pendingOut();
        d.outPos = d.out.size();
    }
    // When all is written the buffer is emptied; otherwise the written front is erased only once
    // more than 64 KiB has piled up, trading some memory for fewer moves.
    if (d.outPos == d.out.size()) {
        d.out.clear();
        d.outPos = 0;
    } else if (d.outPos > 65536) {
        d.out.erase(d.out.begin(), d.out.begin() + static_cast<std::ptrdiff_t>(d.outPos));
        d.outPos = 0;
    }
}

// A direction is done when its destination failed, or when its source ended and neither the line
// model nor out holds any byte. After that the main loop skips it entirely.
void updateFinished(Direction& d) {
    if (d.finished) return;
    if (d.dstFailed || (d.srcEnded && d.line.empty() && d.pendingOut() == 0)) {
        d.finished = true;
        // Pass the end of stream on, so the peer sees the half-close after the last byte.
        if (!d.dstFailed && d.dst->isSocket()) shutdown(d.dst->fd, SHUT_WR);
    }
}

// The dropped figure adds bytes the line accepted but never released to those lost to a failed
// destination. The rate divides bytes after the first write by the first-to-last span, e.g. 11530
// written with 10 in the first write over 1 s gives 11520 bytes/s, which is 1.00000 of a
// 115200-baud line.
void printCounters(const Direction& d, double lineRate) {
    std::printf("%s: %llu bytes, %llu flips", d.name, static_cast<unsigned long long>(d.written),
                static_cast<unsigned long long>(d.line.flips()));
    const uint64_t queued = d.line.bytesAccepted() - d.line.bytesReleased();
    if (d.dropped || queued)
        std::printf(", %llu dropped", static_cast<unsigned long long>(d.dropped + queued));
    if (d.line.bytesCut())
        std::printf(", %llu lost in the break", static_cast<unsigned long long>(d.line.bytesCut()));
    if (d.lastWriteNs > d.firstWriteNs) {
        // The first write's bytes mark the start; the rest crossed the span between first and last write.
        const double seconds = static_cast<double>(d.lastWriteNs - d.firstWriteNs) / 1e9;
        const double rate = static_cast<double>(d.written - d.firstWriteBytes) / seconds;
        std::printf(", delivered at %.1f bytes/s over %.3f s = %.5f of line rate", rate, seconds, rate / lineRate);
    }
    std::printf("\n");
}

// Only endpoints with a listening descriptor and no connection are waited on; all others count as
// ready, and count 0 returns 1 at once. The set is rebuilt each pass, so an accept that leaves an
// endpoint unconnected just waits again.
int waitForConnections(Endpoint* ends[2], std::string& error) {
    for (;;) {
        pollfd fds[2];
        int count = 0;
        Endpoint* which[2];
        for (int i = 0; i < 2; ++i) {
            if (!ends[i]->connected() && ends[i]->listenFd >= 0) {
                fds[count] = {ends[i]->listenFd, POLLIN, 0};
                which[count++] = ends[i];
            }
        }
        if (count == 0) return 1;
        sigset_t none;
        sigemptyset(&none);
        // No timeout; the empty mask unblocks SIGINT/SIGTERM only for this wait, so a signal can
        // only land here and g_stop is checked right after.
        const int r = ppoll(fds, static_cast<nfds_t>(count), nullptr, &none);
        if (g_stop) return 0;
        if (r < 0) {
            if (errno == EINTR) continue;
            error = std::string("poll: ") + std::strerror(errno);
            return 0;
        }
        for (int i = 0; i < count; ++i) {
            if (!fds[i].revents) continue;
            if (!relay::acceptEndpoint(*which[i], error)) return 0;
            if (which[i]->connected()) {
                std::printf("%c: accepted a connection on %s:%u\n", which[i] == ends[0] ? 'a' : 'b',
                            which[i]->host.c_str(), static_cast<unsigned>(which[i]->port));
            }
        }
    }
}

}  // namespace

// Both endpoint strings are parsed before anything is opened, signals are set up before any
// descriptor exists, endpoints open in order a then b, and counters are printed on every path that
// reaches the relay loop.
int main(int argc, char** argv) {
    // Line buffering makes each status line appear as soon as it is printed, even when stdout is a
    // pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    if (!parseOptions(argc, argv, o)) return kExitUsage;

    Endpoint a, b;
    std::string error;
    if (!relay::parseEndpoint(o.a, a, error) || !relay::parseEndpoint(o.b, b, error)) {
        std::fprintf(stderr, "pictavo-relay: %s\n", error.c_str());
        return kExitUsage;
    }
    a.socketBuffer = b.socketBuffer = o.socketBuffer;

    // Signals are only taken while waiting in ppoll, so no read or write is cut short.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, writing to a closed peer returns an error that writeDestination turns
    // into dstFailed, instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    // Wake-ups on time matter more than the default 50 us timer slack.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);

    Endpoint* ends[2] = {&a, &b};
    int status = kExitOk;
    // The first endpoint that fails to open stops the loop, so b is not opened when a fails.
    for (int i = 0; i < 2 && status == kExitOk; ++i) {
        if (!relay::openEndpoint(*ends[i], o.connectTimeoutMs, error)) {
            std::fprintf(stderr, "pictavo-relay: endpoint %c: %s\n", i == 0 ? 'a' : 'b', error.c_str());
            status = kExitFailure;
            break;
        }
        std::printf("%c: %s\n", i == 0 ? 'a' : 'b', relay::describeEndpoint(*ends[i]).c_str());
    }
    // A signal while waiting ends with status 0 and no message; only a real failure sets
    // kExitFailure.
    if (status == kExitOk && !waitForConnections(ends, error)) {
        if (!g_stop) {
            std::fprintf(stderr, "pictavo-relay: %s\n", error.c_str());
            status = kExitFailure;
        }
    }
    if (status != kExitOk || g_stop) {
        relay::closeEndpoint(a);
        relay::closeEndpoint(b);
        return status;
    }

    // Both directions start from the same options; only the seed, the flip switch and the cut
    // differ between them.
    LineConfig ab = o.line, ba = o.line;
    // XOR with a fixed constant gives b->a its own seed that still follows from --seed, so a run
    // repeats exactly with the same seed and bytes.
    ba.seed = o.line.seed ^ 0x5DEECE66Dull;  // a different, still repeatable, stream of flips
    if (!o.flipAtoB) ab.flipEvery = 0;
    if (!o.flipBtoA) ba.flipEvery = 0;
    ab.cutAfter = o.cutAfter;
    ab.cutNs = o.cutNs;
    // Each Direction reads from its first endpoint and writes to its second, so both share the
    // same two descriptors.
    Direction dirs[2] = {Direction("a->b", &a, &b, ab), Direction("b->a", &b, &a, ba)};
    const double lineRate = o.line.baud / 10.0;
    // The temporary string lives until the end of the full expression, so its c_str() stays valid
    // for the printf call.
    std::printf("relaying at %u baud (%.1f bytes/s each way), latency %.3f ms, %s\n", o.line.baud, lineRate,
                static_cast<double>(o.line.latencyNs) / 1e6,
                o.line.flipEvery ? ("one bit flip per " + std::to_string(o.line.flipEvery) + " bytes (" +
                                    (o.flipAtoB && o.flipBtoA ? "both ways" : o.flipAtoB ? "a->b" : "b->a") + "), seed " +
                                    std::to_string(o.line.seed)).c_str()
                                 : "no bit flips");

    // Starting at 0 puts the first tick floor in the past, so the first wait is not stretched.
    int64_t lastWake = 0;
    // Each pass writes what is already due, reads new bytes only while out stays below kOutLimit,
    // and writes again. It then checks for the end, and sleeps in ppoll until a descriptor is
    // ready or the next release time comes.
    while (!g_stop) {
        const int64_t now = nowNs();
        for (Direction& d : dirs) {
            if (d.finished) continue;
            writeDestination(d, now);
            if (d.pendingOut() < kOutLimit) readSource(d, now);
            writeDestination(d, now);  // bytes just read may already be due (no latency, idle line)
            updateFinished(d);
        }
        // A pty or device never reports an end: once the other side has ended and this side is drained, stop.
        bool done = dirs[0].finished && dirs[1].finished;
        // Example: a is tcp and b is a pty. a->b finishes at a's end of stream, but b->a would
        // wait for ever, so the relay stops as soon as b->a has nothing queued in its line or its
        // out buffer.
        for (int i = 0; i < 2 && !done; ++i) {
            const Direction& d = dirs[i];
            const Direction& other = dirs[1 - i];
            if (d.finished && d.src->isSocket() && !other.src->isSocket() && other.line.empty() &&
                other.pendingOut() == 0)
                done = true;
        }
        if (done) break;

        // Poll the descriptors: readable where a direction can take bytes, writable where bytes wait.
        pollfd fds[2];
        // Slot 0 is a and slot 1 is b; both directions add their events to the same two entries.
        for (int i = 0; i < 2; ++i) fds[i] = {ends[i]->fd, 0, 0};
        int64_t wakeAt = -1;
        for (Direction& d : dirs) {
            if (d.finished) continue;
            pollfd& in = fds[d.src == &a ? 0 : 1];
            pollfd& outFd = fds[d.dst == &a ? 0 : 1];
            const size_t room = d.line.room(now);
            // POLLIN is asked for only when readSource would actually read; otherwise a readable
            // descriptor would wake the loop again and again with nothing done.
            if (!d.srcEnded && room > 0 && d.pendingOut() < kOutLimit) in.events |= POLLIN;
            if (d.pendingOut() > 0) outFd.events |= POLLOUT;
            // The earliest release time of both directions decides the timeout.
            const int64_t next = d.line.nextReleaseNs();
            if (next >= 0 && (wakeAt < 0 || next < wakeAt)) wakeAt = next;
            if (!d.srcEnded && room == 0) {
                // The transmit buffer is full: wake when the line has taken a byte from it.
                const int64_t soon = now + static_cast<int64_t>(1e10 / o.line.baud) + 1;
                if (wakeAt < 0 || soon < wakeAt) wakeAt = soon;
            }
        }
        // A descriptor nobody waits on is left out: a hang-up it reports would wake us in a loop.
        for (pollfd& p : fds)
            if (p.events == 0) p.fd = -1;
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        // With no release pending and no full buffer, the timeout stays null and ppoll waits only
        // for descriptors or a signal.
        if (wakeAt >= 0) {
            // Sleep at least one tick, so a fast line is served in small batches, not byte by byte.
            if (wakeAt < lastWake + o.tickNs) wakeAt = lastWake + o.tickNs;
            int64_t wait = wakeAt - now;
            if (wait < 0) wait = 0;
            timeout.tv_sec = static_cast<time_t>(wait / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(wait % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        sigset_t none;
        sigemptyset(&none);
        // As in waitForConnections, signals are taken only during this wait; EINTR just runs the
        // loop again, which then sees g_stop.
        const int r = ppoll(fds, 2, timeoutPtr, &none);
        // Measured after the wake-up, so the next tick floor counts from when the loop actually
        // resumed.
        lastWake = nowNs();
        // Any other poll error ends the loop with status 1, but the counters are still printed.
        if (r < 0 && errno != EINTR) {
            std::fprintf(stderr, "pictavo-relay: poll: %s\n", std::strerror(errno));
            status = kExitFailure;
            break;
        }
    }

    for (const Direction& d : dirs) printCounters(d, lineRate);
    relay::closeEndpoint(a);
    relay::closeEndpoint(b);
    return status;
}
