// Opening the relay's endpoints: TCP listen/connect, a new pty, an existing device.
#include "endpoint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace relay {
namespace {

// Accepts only 1 to 5 decimal digits, so v cannot overflow before the range check; "65536" and ""
// both return 0 and leave port unchanged.
int parsePort(const std::string& text, uint16_t& port) {
    if (text.empty() || text.size() > 5) return 0;
    unsigned long v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return 0;
        v = v * 10 + static_cast<unsigned long>(ch - '0');
    }
    if (v > 65535) return 0;
    port = static_cast<uint16_t>(v);
    return 1;
}

// Keeps the other status flags; if they cannot be read, the descriptor is left blocking.
void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void sizeBuffers(int fd, int bytes) {
    // Set before connect/listen so the advertised window matches; the kernel doubles the value.
    if (bytes <= 0) return;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void tuneSocket(int fd) {
    // A serial line has no Nagle delay: every byte goes out as soon as the line takes it.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setNonBlocking(fd);
}

// The port is filled in first on both paths. A numeric IPv4 address skips the lookup, and anything
// else goes through getaddrinfo limited to IPv4, taking the first result.
int resolve(const std::string& host, uint16_t port, sockaddr_in& addr, std::string& error) {
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1) return 1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        error = "cannot resolve host '" + host + "'";
        return 0;
    }
    addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 1;
}

// Raw mode with VMIN 1 and VTIME 0 turns off line editing and echo, and a blocking read returns
// once any byte is there. A descriptor that is not a terminal fails tcgetattr and is left as it
// is.
void makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
}

// Monotonic, so the connect deadline does not move when the wall clock changes.
int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int openListen(Endpoint& e, std::string& error) {
    sockaddr_in addr{};
    if (!resolve(e.host, e.port, addr, error)) return 0;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return 0;
    }
    int one = 1;
    // SO_REUSEADDR lets a restarted relay bind the same port while earlier connections linger.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sizeBuffers(fd, e.socketBuffer);
    // A backlog of one, since acceptEndpoint takes a single connection and then closes the
    // listener.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0) {
        error = "cannot listen on " + e.host + ":" + std::to_string(e.port) + ": " + std::strerror(errno);
        close(fd);
        return 0;
    }
    socklen_t len = sizeof addr;
    // With port 0 the kernel chooses the port. getsockname writes that port back into e.port,
    // which describeEndpoint prints and startRelay reads.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) e.port = ntohs(addr.sin_port);
    // Non-blocking, so acceptEndpoint can be called with no connection pending and still return at
    // once.
    setNonBlocking(fd);
    e.listenFd = fd;
    return 1;
}

// Uses a blocking connect on a fresh socket for each attempt. With timeoutMs 1000 and the 50 ms
// pause, a refusing peer gets about 20 tries; with timeoutMs 0 there is only one. Errors other
// than a refusal fail at once.
int openConnect(Endpoint& e, int timeoutMs, std::string& error) {
    sockaddr_in addr{};
    if (!resolve(e.host, e.port, addr, error)) return 0;
    const int64_t deadline = monotonicMs() + timeoutMs;
    for (;;) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return 0;
        }
        sizeBuffers(fd, e.socketBuffer);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            // Made non-blocking only after the connection is up, so connect itself waits for the
            // handshake.
            tuneSocket(fd);
            e.fd = fd;
            return 1;
        }
        const int err = errno;
        close(fd);
        // The peer may still be starting: retry refused connections until the deadline.
        if (err != ECONNREFUSED || monotonicMs() >= deadline) {
            error = "cannot connect to " + e.host + ":" + std::to_string(e.port) + ": " + std::strerror(err);
            return 0;
        }
        usleep(50 * 1000);
    }
}

// Creates a master/slave pair, keeps the slave open in slaveFd and can point a symlink at the
// slave's name; each failure closes what was already opened.
int openPty(Endpoint& e, std::string& error) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        error = std::string("cannot create a pty: ") + std::strerror(errno);
        if (master >= 0) close(master);
        return 0;
    }
    const char* name = ptsname(master);
    if (!name) {
        error = "cannot name the new pty";
        close(master);
        return 0;
    }
    // Stored before the slave is opened, so the error below can name it.
    e.ptyName = name;
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = "cannot open " + e.ptyName + ": " + std::strerror(errno);
        close(master);
        return 0;
    }
    makeRaw(slave);
    if (!e.path.empty()) {
        struct stat st {};
        // An existing symbolic link is replaced, but anything else at that path is kept and the
        // open fails. linkMade tells closeEndpoint that the link is its own to remove.
        if (lstat(e.path.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                error = "refusing to replace '" + e.path + "': it exists and is not a symbolic link";
                close(slave);
                close(master);
                return 0;
            }
            unlink(e.path.c_str());
        }
        if (symlink(e.ptyName.c_str(), e.path.c_str()) != 0) {
            error = "cannot create link '" + e.path + "': " + std::strerror(errno);
            close(slave);
            close(master);
            return 0;
        }
        e.linkMade = true;
    }
    // Only the master, which becomes e.fd, is non-blocking; the slave stays blocking.
    setNonBlocking(master);
    e.fd = master;
    e.slaveFd = slave;
    return 1;
}

// Opened non-blocking. Raw mode is applied only to terminals, so a FIFO or other file is used as
// it is.
int openDevice(Endpoint& e, std::string& error) {
    const int fd = open(e.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open '" + e.path + "': " + std::strerror(errno);
        return 0;
    }
    if (isatty(fd)) makeRaw(fd);
    e.fd = fd;
    return 1;
}

}  // namespace

// Builds into a local and copies it to out only on success, so a failed parse leaves out untouched
// and sets error.
int parseEndpoint(const std::string& text, Endpoint& out, std::string& error) {
    Endpoint e;
    auto fail = [&](const std::string& why) {
        error = "bad endpoint '" + text + "': " + why;
        return 0;
    };
    if (text.rfind("tcp-listen:", 0) == 0) {
        e.kind = Endpoint::Kind::Listen;
        const std::string rest = text.substr(11);
        const size_t colon = rest.rfind(':');
        if (colon != std::string::npos) {
            e.host = rest.substr(0, colon);
            if (e.host.empty()) return fail("empty host");
        }
        if (!parsePort(colon == std::string::npos ? rest : rest.substr(colon + 1), e.port))
            return fail("port must be a number 0..65535");
    } else if (text.rfind("tcp:", 0) == 0) {
        e.kind = Endpoint::Kind::Connect;
        const std::string rest = text.substr(4);
        const size_t colon = rest.rfind(':');
        // "tcp:80" has no colon after the prefix, and in "tcp::80" the colon comes first; both
        // fail.
        if (colon == std::string::npos || colon == 0) return fail("expected tcp:HOST:PORT");
        e.host = rest.substr(0, colon);
        // A client needs a real port, so 0 is rejected here, though a listener allows it.
        if (!parsePort(rest.substr(colon + 1), e.port) || e.port == 0) return fail("port must be a number 1..65535");
    } else if (text == "pty" || text.rfind("pty:", 0) == 0) {
        e.kind = Endpoint::Kind::Pty;
        // "pty" and "pty:" both make no link; "pty:/tmp/x" links /tmp/x to the new pty. A bare
        // "dev:" falls through to the final error.
        if (text.size() > 4) e.path = text.substr(4);
    } else if (text.rfind("dev:", 0) == 0 && text.size() > 4) {
        e.kind = Endpoint::Kind::Device;
        e.path = text.substr(4);
    } else if (!text.empty() && text[0] == '/') {
        e.kind = Endpoint::Kind::Device;
        e.path = text;
    } else {
        return fail("expected tcp-listen:[HOST:]PORT, tcp:HOST:PORT, pty[:LINK] or a device path");
    }
    out = e;
    return 1;
}

// Dispatches on kind, and only Connect uses timeoutMs. The return after the switch covers a kind
// value outside the enum.
int openEndpoint(Endpoint& e, int timeoutMs, std::string& error) {
    switch (e.kind) {
    case Endpoint::Kind::Listen: return openListen(e, error);
    case Endpoint::Kind::Connect: return openConnect(e, timeoutMs, error);
    case Endpoint::Kind::Pty: return openPty(e, error);
    case Endpoint::Kind::Device: return openDevice(e, error);
    }
    return 0;
}

int acceptEndpoint(Endpoint& e, std::string& error) {
    const int fd = accept4(e.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // When there is nothing to take, the call was interrupted or the client aborted, the
        // function returns 1 with e.fd still -1. The caller checks connected() and tries again
        // when the listener is readable.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return 1;
        error = std::string("accept: ") + std::strerror(errno);
        return 0;
    }
    tuneSocket(fd);
    e.fd = fd;
    // One connection per endpoint: later clients are refused instead of queued.
    close(e.listenFd);
    e.listenFd = -1;
    return 1;
}

// startRelay in harness.cpp reads these texts: the port after the last colon of "listening on",
// and the pty name up to the first space.
std::string describeEndpoint(const Endpoint& e) {
    switch (e.kind) {
    case Endpoint::Kind::Listen: return "listening on " + e.host + ":" + std::to_string(e.port);
    case Endpoint::Kind::Connect: return "connected to " + e.host + ":" + std::to_string(e.port);
    case Endpoint::Kind::Pty:
        return "pty " + e.ptyName + (e.path.empty() ? std::string() : " (link " + e.path + ")");
    case Endpoint::Kind::Device: return "device " + e.path;
    }
    return {};
}

// Each descriptor is reset to -1 and linkMade is cleared, so a second call does nothing. The path
// is unlinked only if openPty made the link.
void closeEndpoint(Endpoint& e) {
    if (e.fd >= 0) close(e.fd);
    if (e.listenFd >= 0) close(e.listenFd);
    if (e.slaveFd >= 0) close(e.slaveFd);
    if (e.linkMade) unlink(e.path.c_str());
    e.fd = e.listenFd = e.slaveFd = -1;
    e.linkMade = false;
}

}  // namespace relay
