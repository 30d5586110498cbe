// ZMODEM (lrzsz's sz and rz) through the relay, each joined to it by socat: the figures to beat.
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_runs.h"
#include "harness.h"

namespace bench {

RunResult runZmodem(const Tools& tools, const EmulatedLink& link, const Write& write) {
    RunResult r;
    r.ran = true;
    static int serial = 0;
    const std::string dir = tools.workDir + "/zmodem-" + std::to_string(++serial);
    const std::string sources = tools.workDir + "/zmodem-sources";
    mkdir(dir.c_str(), 0755);
    mkdir(sources.c_str(), 0755);
    std::string files;
    for (const Payload& p : write) {
        const std::string source = sources + "/" + p.file;
        remove((dir + "/" + p.file).c_str());
        if (!writeFile(source, p.bytes)) {
            r.note = "cannot write " + source;
            return r;
        }
        files += " " + source;
    }
    const bool pty = tools.wire == Wire::Pty;
    relay::RelayRun run;
    if (!relay::startRelay(tools.relay, relayOptions(link), pty ? "pty" : "tcp-listen:0", pty ? "pty" : "tcp-listen:0",
                           run, r.note))
        return r;
    // nofork: sz and rz get the pty or the socket itself as standard input and output, with no
    // socketpair between them and the line whose buffer would let sz run far ahead of it.
    auto address = [&](int end) {
        return pty ? run.pty[end] + ",rawer" : "TCP:127.0.0.1:" + std::to_string(run.port[end]) + ",sndbuf=4096";
    };
    relay::ChildProcess receiver, sender;
    if (!receiver.start({"socat", address(1), "EXEC:rz -y -q,nofork"}, dir, true, r.note)) return r;
    const double start = relay::monotonicSeconds();
    if (!sender.start({"socat", address(0), "EXEC:sz -q" + files + ",nofork"}, "", true, r.note)) return r;
    // Generous bound: three times the wire time plus a minute for error recovery.
    const double wire = link.baud ? static_cast<double>(writeBytes(write)) * 10.0 / link.baud : 10.0;
    const int limitMs = static_cast<int>((wire * 3 + 60) * 1000);
    int senderCode = -1, receiverCode = -1;
    // The transfer is done when sz exits: it has then had rz's ZFIN, sent after rz closed the file.
    // rz itself then waits for sz's closing "OO", which sz's exit flush of a pty can throw away
    // (a real port drains first); rz's extra wait is therefore not counted.
    const bool senderDone = sender.wait(limitMs, senderCode);
    const double end = relay::monotonicSeconds();
    uint64_t gotBytes = 0;
    const bool same = storedWhole(dir, write, gotBytes);
    const bool receiverDone = receiver.wait(senderDone ? 2000 : 0, receiverCode);
    if (!receiverDone) receiver.stop(1000);
    if (!senderDone) sender.stop(1000);
    relay::RelayCounters counters;
    std::string error;
    // A pty never ends by itself: the relay is stopped once both programs are done.
    relay::finishRelay(run, pty ? 0 : 5000, counters, error);
    r.flips = counters.flips[0] + counters.flips[1];
    r.wireBytes[0] = counters.bytes[0];
    r.wireBytes[1] = counters.bytes[1];
    r.ok = senderDone && senderCode == 0 && same;
    r.seconds = end - start;
    r.bytesPerSecond = static_cast<double>(writeBytes(write)) / r.seconds;
    if (!r.ok) {
        r.note = "sz " + (senderDone ? "exit " + std::to_string(senderCode) : std::string("timed out")) +
                 ", received " + std::to_string(gotBytes) + " bytes" + (same ? "" : " (not the payload)");
    } else if (!receiverDone || receiverCode != 0) {
        r.note = "rz " + (receiverDone ? "exit " + std::to_string(receiverCode) : std::string("still waiting")) +
                 " after sz was done (file complete)";
    }
    for (const Payload& p : write) {
        remove((dir + "/" + p.file).c_str());
        remove((sources + "/" + p.file).c_str());
    }
    rmdir(dir.c_str());
    return r;
}

}  // namespace bench
