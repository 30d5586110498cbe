// Running the relay and other child programs from the relay's tests and the link benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace relay {

// A child program with its standard output read line by line (standard error is inherited or discarded).
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts argv[0] (searched in PATH) in workDir (empty: current). 1 success, 0 failure.
    int start(const std::vector<std::string>& argv, const std::string& workDir, bool quietStderr,
              std::string& error);
    // Next line of standard output without its newline; 0 at end of output or after timeoutMs.
    int readLine(std::string& line, int timeoutMs);
    // Waits for the exit; 1 with the exit code (128+signal when killed), 0 on time-out.
    int wait(int timeoutMs, int& exitCode);
    // SIGTERM, then SIGKILL if the program has not ended within graceMs.
    void stop(int graceMs);
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

// The relay started with endpoints, and what it said about them.
struct RelayRun {
    ChildProcess process;
    uint16_t port[2] = {0, 0};          // listening ports of endpoints a and b (tcp-listen:...)
    std::string pty[2];                 // pty paths of endpoints a and b (pty...)
    std::vector<std::string> lines;     // every line the relay printed
};

struct RelayCounters {
    uint64_t bytes[2] = {0, 0};         // a->b, b->a
    uint64_t flips[2] = {0, 0};
    double lineFraction[2] = {-1, -1};  // delivery rate measured by the relay; -1 when not printed
};

// Starts the relay and waits until every endpoint has reported where it is. 1 success, 0 failure.
int startRelay(const std::string& relayPath, const std::vector<std::string>& options,
               const std::string& endpointA, const std::string& endpointB, RelayRun& run, std::string& error);
// Waits up to timeoutMs for the relay to end (then stops it) and reads its counters. 1 success, 0 failure.
int finishRelay(RelayRun& run, int timeoutMs, RelayCounters& counters, std::string& error);

// Monotonic clock in seconds.
double monotonicSeconds();

// A TCP connection to 127.0.0.1:port; the socket, or -1 when it cannot be made.
int connectLoopback(uint16_t port);

}  // namespace relay
