// Our terminal library writing the payload to the reference terminal, directly or through the relay.
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
constexpr long kUserImageCommand = 35;
constexpr long kUserImageType = 25;

int writeSettings(const std::string& path, const std::string& section) {
    std::ofstream f(path, std::ios::trunc);
    f << "[QorvaViaLink]\n" << section;
    return f.good() ? 1 : 0;
}

// The write sequence of an update: open, disable, blocks each confirmed by the block command, enable, close.
int sendPayload(const std::string& settings, const std::vector<uint8_t>& payload, double& seconds,
                std::string& phases, std::string& why) {
    double mark = 0;
    auto phase = [&](const std::string& name) {
        const double now = relay::monotonicSeconds();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%s %.3f", phases.empty() ? "" : ", ", name.c_str(), now - mark);
        phases += buf;
        mark = now;
    };
    CQorvaViaDev dev(settings.c_str());
    const long link = dev.Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr);
    if (link == 0) {
        why = "no link from the settings";
        return 0;
    }
    const double start = relay::monotonicSeconds();
    mark = start;
    if (dev.Qorva_OpenCommPort(link) != 1) {
        why = "Qorva_OpenCommPort failed";
        return 0;
    }
    phase("open");
    auto command = [&](long code, unsigned long parameter, unsigned long value) {
        unsigned short status = 0;
        const long r = dev.Qv_SendCommandToQorva(link, code, parameter, &status, &value, kTimeoutMs);
        return r == 1 && status == 1;
    };
    int ok = 1;
    if (!command(kDisableCommand, 0, 0)) {
        why = "command 129 (disable) failed";
        ok = 0;
    }
    phase("disable");
    for (unsigned long offset = 0, index = 0; ok && offset < payload.size(); offset += kBlockBytes, ++index) {
        const unsigned long length =
            payload.size() - offset < kBlockBytes ? static_cast<unsigned long>(payload.size() - offset) : kBlockBytes;
        unsigned short status = 0;
        void* block = const_cast<uint8_t*>(payload.data() + offset);
        if (dev.Qv_WriteDataToQorva(link, kUserImageType, block, length, 0, &status, nullptr, kTimeoutMs, nullptr) !=
            1) {
            why = "block " + std::to_string(index) + ": Qv_WriteDataToQorva failed";
            phase("block " + std::to_string(index) + " (failed)");
            ok = 0;
        } else {
            phase("block " + std::to_string(index));
            if (!command(kUserImageCommand, length, index)) {
                why = "block " + std::to_string(index) + ": command 35 failed";
                ok = 0;
            }
            phase("confirm");
        }
    }
    if (ok) {
        if (!command(kDisableCommand, 1, 0)) {
            why = "command 129 (enable) failed";
            ok = 0;
        }
        phase("enable");
    }
    // Closing is part of the write: the tool closes the link after each payload.
    dev.Qv_DisConnect(link);
    phase("close");
    seconds = relay::monotonicSeconds() - start;
    return ok;
}

}  // namespace

bool libraryAvailable() { return true; }

RunResult runLibrary(const Tools& tools, const EmulatedLink& link, const std::vector<uint8_t>& payload) {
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

    std::vector<std::string> terminalArgs{tools.terminal, "--out", outDir, "--once", "--quiet"};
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
    const int sent = sendPayload(settings, payload, r.seconds, r.phases, why);
    // The terminal ends its session when the library says goodbye (--once); give it a moment to store.
    int code = 0;
    if (!terminal.wait(5000, code)) terminal.stop(2000);
    if (viaRelay) {
        relay::RelayCounters counters;
        std::string error;
        relay::finishRelay(run, pty ? 0 : 5000, counters, error);
        r.flips = counters.flips[0] + counters.flips[1];
        r.wireBytes[0] = counters.bytes[0];
        r.wireBytes[1] = counters.bytes[1];
    }
    std::vector<uint8_t> stored;
    readFile(outDir + "/user-image.bin", stored);
    r.ok = sent && stored == payload;
    r.bytesPerSecond = r.seconds > 0 ? static_cast<double>(payload.size()) / r.seconds : 0;
    if (!sent) {
        r.note = why;
    } else if (stored != payload) {
        r.note = "the terminal stored " + std::to_string(stored.size()) + " bytes, not the payload";
    }
    remove(settings.c_str());
    return r;
}

}  // namespace bench
