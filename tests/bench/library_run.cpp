// Our terminal library writing the payload to the reference terminal, directly or through the relay.
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "QorvaViaDev.h"
#include "bench_runs.h"
#include "harness.h"

namespace bench {
namespace {

constexpr unsigned long kBlockBytes = 524288;
constexpr unsigned long kTimeoutMs = 4000;
constexpr long kDisableCommand = 129;
constexpr long kPayloadType = 25;

int writeSettings(const std::string& path, const std::string& section) {
    std::ofstream f(path, std::ios::trunc);
    f << "[QorvaViaLink]\n" << section;
    return f.good() ? 1 : 0;
}

// The tool's write sequence for one payload over a link of its own: open, disable, blocks each
// confirmed by the payload's block command, enable, close. phases gets where the time went.
int sendPayload(CQorvaViaDev& dev, const Payload& payload, std::string& phases, std::string& why) {
    double mark = relay::monotonicSeconds();
    auto phase = [&](const std::string& name) {
        const double now = relay::monotonicSeconds();
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s%s %.3f", phases.empty() ? "" : ", ", name.c_str(), now - mark);
        phases += buf;
        mark = now;
    };
    // A closed link number is gone: each payload takes a new one, as the tool does.
    const long link = dev.Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr);
    if (link == 0 || dev.Qorva_OpenCommPort(link) != 1) {
        why = payload.file + ": Qorva_OpenCommPort failed";
        return 0;
    }
    phase(payload.file + ": open");
    auto command = [&](long code, unsigned long parameter, unsigned long value) {
        unsigned short status = 0;
        const long r = dev.Qv_SendCommandToQorva(link, code, parameter, &status, &value, kTimeoutMs);
        return r == 1 && status == 1;
    };
    int ok = 1;
    if (!command(kDisableCommand, 0, 0)) {
        why = payload.file + ": command 129 (disable) failed";
        ok = 0;
    }
    phase("disable");
    const std::vector<uint8_t>& bytes = payload.bytes;
    double blockSeconds = 0, confirmSeconds = 0;
    unsigned long blocks = 0;
    for (unsigned long offset = 0, index = 0; ok && offset < bytes.size(); offset += kBlockBytes, ++index) {
        const unsigned long length =
            bytes.size() - offset < kBlockBytes ? static_cast<unsigned long>(bytes.size() - offset) : kBlockBytes;
        unsigned short status = 0;
        void* block = const_cast<uint8_t*>(bytes.data() + offset);
        const double t0 = relay::monotonicSeconds();
        if (dev.Qv_WriteDataToQorva(link, kPayloadType, block, length, 0, &status, nullptr, kTimeoutMs, nullptr) != 1) {
            why = payload.file + " block " + std::to_string(index) + ": Qv_WriteDataToQorva failed";
            ok = 0;
            break;
        }
        const double t1 = relay::monotonicSeconds();
        if (!command(payload.blockCommand, length, index)) {
            why = payload.file + " block " + std::to_string(index) + ": command " +
                  std::to_string(payload.blockCommand) + " failed";
            ok = 0;
        }
        blockSeconds += t1 - t0;
        confirmSeconds += relay::monotonicSeconds() - t1;
        ++blocks;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, ", %lu blocks %.3f, block commands %.3f", blocks, blockSeconds, confirmSeconds);
    phases += buf;
    mark = relay::monotonicSeconds();
    if (ok) {
        if (!command(kDisableCommand, 1, 0)) {
            why = payload.file + ": command 129 (enable) failed";
            ok = 0;
        }
        phase("enable");
    }
    // Closing is part of the write: the tool closes the link after each payload.
    dev.Qv_DisConnect(link);
    phase("close");
    return ok;
}

// Every payload of the write, one link each; seconds from the first open to the last close.
int sendWrite(const std::string& settings, const Write& write, double& seconds, std::string& phases,
              std::string& why) {
    CQorvaViaDev dev(settings.c_str());
    const double start = relay::monotonicSeconds();
    int ok = 1;
    for (const Payload& p : write) {
        if (!sendPayload(dev, p, phases, why)) {
            ok = 0;
            break;
        }
    }
    seconds = relay::monotonicSeconds() - start;
    return ok;
}

}  // namespace

bool libraryAvailable() { return true; }

RunResult runLibrary(const Tools& tools, const EmulatedLink& asked, const Write& write) {
    EmulatedLink link = asked;
    if (link.cutAt > 0) link.cutAfterBytes = static_cast<uint64_t>(link.cutAt * static_cast<double>(write.front().bytes.size()));
    RunResult r;
    r.ran = true;
    static int serial = 0;
    const std::string tag = std::to_string(++serial);
    const std::string outDir = tools.workDir + "/terminal-" + tag;
    const std::string settings = tools.workDir + "/link-" + tag + ".ini";
    mkdir(outDir.c_str(), 0755);
    const bool viaRelay = link.baud != 0;
    const bool pty = viaRelay && tools.wire == Wire::Pty;

    // The relay first when the terminal serves one of its ptys; the terminal first when the relay connects to it.
    relay::RelayRun run;
    if (pty && !relay::startRelay(tools.relay, relayOptions(link), "pty", "pty", run, r.note)) return r;

    // One payload: the terminal ends with its session (--once). Several: each comes over a link of its
    // own, and the terminal is stopped once the write is done (every commit precedes its answer).
    std::vector<std::string> terminalArgs{tools.terminal, "--out", outDir, "--quiet"};
    if (write.size() == 1 && link.cutAt <= 0) terminalArgs.push_back("--once");
    if (pty) {
        terminalArgs.insert(terminalArgs.end(), {"--serial", run.pty[1], "--baud", std::to_string(link.baud)});
    } else {
        terminalArgs.insert(terminalArgs.end(), {"--port", "0"});
    }
    relay::ChildProcess terminal;
    if (!terminal.start(terminalArgs, "", false, r.note)) return r;
    std::string line;
    uint16_t terminalPort = 0;
    bool ready = false;
    while (!ready && terminal.readLine(line, 10000)) {
        if (line.rfind("serving ", 0) == 0) ready = true;
        if (line.rfind("listening on ", 0) == 0) {
            terminalPort = static_cast<uint16_t>(std::atoi(line.substr(line.rfind(':') + 1).c_str()));
            ready = true;
        }
    }
    if (!ready) {
        r.note = "the terminal did not report that it is ready";
        return r;
    }

    std::string section;
    if (pty) {
        section = "Transport=SERIAL\nComPort=" + run.pty[0] + "\nBaudRate=" + std::to_string(link.baud) + "\n";
    } else if (viaRelay) {
        if (!relay::startRelay(tools.relay, relayOptions(link), "tcp-listen:0",
                               "tcp:127.0.0.1:" + std::to_string(terminalPort), run, r.note))
            return r;
        section = "Transport=TCP\nHost=127.0.0.1\nTcpPort=" + std::to_string(run.port[0]) + "\n";
    } else {
        section = "Transport=TCP\nHost=127.0.0.1\nTcpPort=" + std::to_string(terminalPort) + "\n";
    }
    if (!writeSettings(settings, section)) {
        r.note = "cannot write " + settings;
        return r;
    }

    std::string why;
    if (link.cutAt > 0) {
        // The write whose link breaks: it fails (its calls give up after their time-outs) and leaves the
        // terminal the blocks it had placed.
        std::string phases, brokenWhy;
        if (sendWrite(settings, write, r.cutSeconds, phases, brokenWhy)) {
            r.note = "the link did not break";
            return r;
        }
        // The write is made again once the line works again.
        std::this_thread::sleep_for(std::chrono::milliseconds(kCutMs));
    }
    const unsigned long waitsBefore = QorvaGetCallWaits();
    const int sent = sendWrite(settings, write, r.seconds, r.phases, why);
    r.waits = QorvaGetCallWaits() - waitsBefore;
    // With --once the terminal ends when the library says goodbye; give it a moment to store.
    int code = 0;
    if (write.size() > 1 || link.cutAt > 0 || !terminal.wait(5000, code)) terminal.stop(2000);
    if (viaRelay) {
        relay::RelayCounters counters;
        std::string error;
        relay::finishRelay(run, pty ? 0 : 5000, counters, error);
        r.flips = counters.flips[0] + counters.flips[1];
        r.wireBytes[0] = counters.bytes[0];
        r.wireBytes[1] = counters.bytes[1];
    }
    uint64_t storedBytes = 0;
    const bool same = storedWhole(outDir, write, storedBytes);
    r.ok = sent && same;
    r.bytesPerSecond = r.seconds > 0 ? static_cast<double>(writeBytes(write)) / r.seconds : 0;
    if (!sent) {
        r.note = why;
    } else if (!same) {
        r.note = "the terminal stored " + std::to_string(storedBytes) + " bytes, not the payloads";
    }
    remove(settings.c_str());
    return r;
}

}  // namespace bench
