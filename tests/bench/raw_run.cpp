// Raw stream through the relay, timed at the receiver: shows the relay holds its line rate.
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "bench_runs.h"
#include "harness.h"

namespace bench {
namespace {

}  // namespace

// Every run passes the baud; latency, bit flips and the line cut are added only when their field
// is nonzero, so a plain link gets just "--baud N".
std::vector<std::string> relayOptions(const EmulatedLink& link) {
    std::vector<std::string> o{"--baud", std::to_string(link.baud)};
    if (link.latencyMs > 0) {
        o.push_back("--latency");
        o.push_back(std::to_string(link.latencyMs));
    }
    if (link.flipEvery) {
        o.insert(o.end(), {"--flip-every", std::to_string(link.flipEvery), "--flip-dir", "both", "--seed",
                           std::to_string(link.seed)});
    }
    // cutAfterBytes is zero unless runLibrary derived it from cutAt, so only resume runs from that
    // path break the line.
    if (link.cutAfterBytes) {
        o.insert(o.end(), {"--cut-after", std::to_string(link.cutAfterBytes), "--cut-ms", std::to_string(kCutMs)});
    }
    return o;
}

RunResult runRaw(const Tools& tools, const EmulatedLink& link, const std::vector<uint8_t>& payload) {
    RunResult r;
    r.ran = true;
    relay::RelayRun run;
    if (!relay::startRelay(tools.relay, relayOptions(link), "tcp-listen:0", "tcp-listen:0", run, r.note)) return r;
    const int a = relay::connectLoopback(run.port[0]);
    const int b = relay::connectLoopback(run.port[1]);
    if (a < 0 || b < 0) {
        r.note = "cannot connect to the relay";
        if (a >= 0) close(a);
        if (b >= 0) close(b);
        return r;
    }
    // Writing runs on its own thread so the relay's bounded buffers never stall it while this
    // thread reads; a write error other than EINTR ends it early.
    std::thread writer([&] {
        size_t at = 0;
        while (at < payload.size()) {
            const ssize_t n = write(a, payload.data() + at, payload.size() - at);
            if (n <= 0 && errno != EINTR) break;
            if (n > 0) at += static_cast<size_t>(n);
        }
    });
    std::vector<uint8_t> got;
    got.reserve(payload.size());
    double first = -1, last = -1;
    size_t firstBytes = 0;
    uint8_t buf[65536];
    while (got.size() < payload.size()) {
        pollfd p{b, POLLIN, 0};
        // Ten seconds with nothing arriving ends reading; the comparison below then reports the
        // shortfall.
        if (poll(&p, 1, 10000) <= 0) break;
        const ssize_t n = read(b, buf, sizeof buf);
        if (n <= 0) break;
        const double now = relay::monotonicSeconds();
        if (first < 0) {
            first = now;
            firstBytes = static_cast<size_t>(n);
        }
        last = now;
        got.insert(got.end(), buf, buf + n);
    }
    // The writer is joined before the sockets close so it never writes to a closed descriptor.
    writer.join();
    close(a);
    close(b);
    relay::RelayCounters counters;
    std::string error;
    relay::finishRelay(run, 5000, counters, error);
    r.ok = got == payload;
    if (!r.ok) r.note = "received " + std::to_string(got.size()) + " bytes, not the payload";
    // Bytes of the first read arrived at time zero, so they are left out: 1,000,000 bytes with a
    // first read of 4,096 over 2 s gives 497,952 B/s. A single read leaves the rate 0.
    if (last > first) {
        r.seconds = last - first;
        r.bytesPerSecond = static_cast<double>(got.size() - firstBytes) / r.seconds;
    }
    return r;
}

}  // namespace bench
