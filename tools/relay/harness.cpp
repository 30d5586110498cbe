// Child programs and relay runs for the relay's tests and the link benchmark.
#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace relay {

// Seconds on the monotonic clock as a double; every deadline in this file is measured against it.
double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Gives a running child one second after SIGTERM before SIGKILL, then closes the read end of its
// output.
ChildProcess::~ChildProcess() {
    stop(1000);
    if (out_ >= 0) close(out_);
}

int ChildProcess::start(const std::vector<std::string>& argv, const std::string& workDir, bool quietStderr,
                        std::string& error) {
    if (argv.empty()) {
        error = "no program to start";
        return 0;
    }
    // The write end becomes the child's standard output, and the read end stays with the parent as
    // out_.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return 0;
    }
    // Report a failed exec through a close-on-exec pipe, so the caller gets a clear message.
    int execFds[2];
    if (pipe2(execFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        close(pipeFds[0]);
        close(pipeFds[1]);
        return 0;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        return 0;
    }
    if (pid == 0) {
        // dup2 gives the new descriptor no close-on-exec flag, so standard output survives the
        // exec while both original pipe ends close.
        dup2(pipeFds[1], STDOUT_FILENO);
        if (quietStderr) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDERR_FILENO);
        }
        // Standard input is /dev/null, so a child that reads it sees end of input at once.
        const int nullIn = open("/dev/null", O_RDONLY);
        if (nullIn >= 0) dup2(nullIn, STDIN_FILENO);
        int err = 0;
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) err = errno;
        if (!err) {
            execvp(args[0], args.data());
            err = errno;
        }
        // Reached only when chdir or execvp failed. errno goes to the parent, and _exit skips the
        // atexit handlers and stdio buffers copied from the parent.
        ssize_t ignored = write(execFds[1], &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    // The parent drops both write ends, so out_ reaches end of file when the child's output
    // closes. The read below gets 0 bytes when a successful exec closes execFds[1], or sizeof err
    // when the child reported a failure.
    close(pipeFds[1]);
    close(execFds[1]);
    int err = 0;
    const ssize_t got = read(execFds[0], &err, sizeof err);
    close(execFds[0]);
    pid_ = pid;
    out_ = pipeFds[0];
    // The child has already called _exit(127), so wait reaps it; pid_ and out_ are set first so
    // the destructor can still clean up.
    if (got == static_cast<ssize_t>(sizeof err)) {
        error = "cannot start " + argv[0] + ": " + std::strerror(err);
        int code = 0;
        wait(5000, code);
        return 0;
    }
    return 1;
}

// Hands out buffered complete lines first and reads more only when none is left. On a time-out,
// bytes already read stay in pending_ for the next call; at end of output, a last line without a
// newline is returned once.
int ChildProcess::readLine(std::string& line, int timeoutMs) {
    const double deadline = monotonicSeconds() + timeoutMs / 1000.0;
    for (;;) {
        const size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return 1;
        }
        if (out_ < 0) return 0;
        const double left = deadline - monotonicSeconds();
        if (left <= 0) return 0;
        pollfd p{out_, POLLIN, 0};
        // One extra millisecond, so cutting left down to whole milliseconds never wakes poll just
        // before the deadline.
        const int r = poll(&p, 1, static_cast<int>(left * 1000) + 1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return 0;
        char buf[4096];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n > 0) {
            pending_.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        close(out_);
        out_ = -1;
        if (!pending_.empty()) {
            line = pending_;
            pending_.clear();
            return 1;
        }
        return 0;
    }
}

// Polls waitpid every 5 ms: exit status 3 gives 3, and death by SIGKILL (9) gives 137. A waitpid
// error other than EINTR also counts as ended, with -1. pid_ becomes -1 either way, so later wait
// and stop calls do nothing.
int ChildProcess::wait(int timeoutMs, int& exitCode) {
    if (pid_ <= 0) return 0;
    const double deadline = monotonicSeconds() + timeoutMs / 1000.0;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return 1;
        }
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            exitCode = -1;
            return 1;
        }
        if (monotonicSeconds() >= deadline) return 0;
        usleep(5000);
    }
}

void ChildProcess::stop(int graceMs) {
    if (pid_ <= 0) return;
    int code = 0;
    kill(pid_, SIGTERM);
    if (wait(graceMs, code)) return;
    kill(pid_, SIGKILL);
    wait(5000, code);
}

int startRelay(const std::string& relayPath, const std::vector<std::string>& options, const std::string& endpointA,
               const std::string& endpointB, RelayRun& run, std::string& error) {
    std::vector<std::string> argv{relayPath};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(endpointA);
    argv.push_back(endpointB);
    // Arguments go in the order relay, options, endpoint a, endpoint b. Each line may take up to
    // 15 s to arrive, and every line is kept in run.lines for error messages.
    if (!run.process.start(argv, "", false, error)) return 0;
    // The relay prints "a: ..." and "b: ..." once each endpoint is listening, connected or created.
    int reported = 0;
    std::string line;
    while (reported < 2 && run.process.readLine(line, 15000)) {
        run.lines.push_back(line);
        if (line.size() < 3 || (line[0] != 'a' && line[0] != 'b') || line[1] != ':') continue;
        const int i = line[0] == 'a' ? 0 : 1;
        const std::string what = line.substr(3);
        if (what.rfind("listening on ", 0) == 0) {
            run.port[i] = static_cast<uint16_t>(std::atoi(what.substr(what.rfind(':') + 1).c_str()));
        } else if (what.rfind("pty ", 0) == 0) {
            const std::string rest = what.substr(4);
            run.pty[i] = rest.substr(0, rest.find(' '));
        }
        ++reported;
    }
    if (reported < 2) {
        error = "the relay did not report its endpoints";
        for (const std::string& l : run.lines) error += "\n  " + l;
        run.process.stop(1000);
        return 0;
    }
    return 1;
}

int finishRelay(RelayRun& run, int timeoutMs, RelayCounters& counters, std::string& error) {
    int code = 0;
    if (!run.process.wait(timeoutMs, code)) {
        run.process.stop(2000);
        // A relay that had to be stopped is not failed on its exit status; the counter lines below
        // decide.
        code = 0;
    }
    std::string line;
    while (run.process.readLine(line, 2000)) run.lines.push_back(line);
    int found = 0;
    for (const std::string& l : run.lines) {
        int i = -1;
        if (l.rfind("a->b: ", 0) == 0) i = 0;
        if (l.rfind("b->a: ", 0) == 0) i = 1;
        if (i < 0) continue;
        unsigned long long bytes = 0, flips = 0;
        // A line starting "a->b: 1200 bytes, 3 flips" gives bytes 1200 and flips 3. A later " s =
        // 0.98" sets lineFraction to 0.98; without it the value stays -1.
        if (std::sscanf(l.c_str() + 6, "%llu bytes, %llu flips", &bytes, &flips) != 2) continue;
        counters.bytes[i] = bytes;
        counters.flips[i] = flips;
        const size_t at = l.find(" s = ");
        if (at != std::string::npos) counters.lineFraction[i] = std::atof(l.c_str() + at + 5);
        ++found;
    }
    // Success needs exit status 0 and two counter lines; otherwise every printed line goes into
    // the error.
    if (code != 0 || found != 2) {
        error = "the relay ended with status " + std::to_string(code) + " and printed:";
        for (const std::string& l : run.lines) error += "\n  " + l;
        return 0;
    }
    return 1;
}

// One blocking attempt with no retry; the socket comes back without close-on-exec or non-blocking
// mode.
int connectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

}  // namespace relay
