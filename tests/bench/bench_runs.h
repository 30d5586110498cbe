// The link benchmark's runs: one payload over one link, by our library, by ZMODEM or as a raw stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// One payload of a write: the terminal's file for it, its block command and its bytes. The library
// writes each payload over a link of its own (open, 129/0, blocks with their command, 129/1, close),
// as the tool does; ZMODEM sends every file of the write in one session.
struct Payload {
    std::string file;
    long blockCommand = 35;
    std::vector<uint8_t> bytes;
};
using Write = std::vector<Payload>;
uint64_t writeBytes(const Write& write);
// Whether dir holds every payload of the write byte for byte; found gets the bytes found there.
bool storedWhole(const std::string& dir, const Write& write, uint64_t& found);

// A link to emulate; baud 0 means no relay (plain loopback).
struct EmulatedLink {
    std::string label;
    uint32_t baud = 0;
    double latencyMs = 0;
    uint64_t flipEvery = 0;
    uint64_t seed = 1;
    // Resume: the relay breaks the first write's line for kCutMs after this share of the first payload,
    // then the whole write is made again; the figures are the second write's (0: a plain write).
    double cutAt = 0;
    uint64_t cutAfterBytes = 0;  // the same in bytes on the line, filled in by the run
};
constexpr int kCutMs = 6000;  // longer than the broken write's calls take to give up

struct RunResult {
    bool ran = false;        // false: not applicable or not available (see note)
    bool ok = false;         // the payload arrived complete and unchanged
    double seconds = 0;
    double bytesPerSecond = 0;
    uint64_t flips = 0;      // bit flips the relay injected (both ways)
    uint64_t wireBytes[2] = {0, 0};  // bytes the relay carried: sender->receiver, back
    std::string phases;      // where the time went, when the run can tell
    uint64_t waits = 0;      // calls that waited for the terminal with nothing left to send (library)
    uint64_t cutWireBytes = 0;  // resume: bytes the line carried up to the break and after it
    double cutSeconds = 0;      // resume: the broken first write, until its calls gave up
    std::string note;        // why it failed or did not run
};

// How the programs reach the relay: each through a pty the relay creates (as on a serial port),
// or each through a TCP connection.
enum class Wire { Pty, Tcp };

struct Tools {
    Wire wire = Wire::Pty;
    std::string relay;       // pictavo-relay
    std::string terminal;    // pictavo-terminal (library runs)
    std::string workDir;     // scratch space for payload files, settings and received data
};

// Options for the relay that make `link`.
std::vector<std::string> relayOptions(const EmulatedLink& link);

// Raw bytes pushed through the relay, rate measured at the receiving end (checks the relay itself).
RunResult runRaw(const Tools& tools, const EmulatedLink& link, const std::vector<uint8_t>& payload);
// lrzsz's sz and rz joined to the relay by socat, all files in one session.
RunResult runZmodem(const Tools& tools, const EmulatedLink& link, const Write& write);
// Our terminal library writing every payload to the reference terminal.
RunResult runLibrary(const Tools& tools, const EmulatedLink& link, const Write& write);
// Whether runLibrary is built in.
bool libraryAvailable();

int writeFile(const std::string& path, const std::vector<uint8_t>& data);
int readFile(const std::string& path, std::vector<uint8_t>& data);

}  // namespace bench
