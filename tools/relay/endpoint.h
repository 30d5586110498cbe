// One end of the relay: a TCP listener or client, a pty it creates, or an existing device.
#pragma once

#include <cstdint>
#include <string>

namespace relay {

struct Endpoint {
    enum class Kind { Listen, Connect, Pty, Device };
    Kind kind = Kind::Device;
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    std::string path;       // pty: symlink to create (may be empty); device: the path to open
    int socketBuffer = 0;   // SO_RCVBUF/SO_SNDBUF of a TCP endpoint; 0 leaves the kernel's own sizing

    int fd = -1;            // the byte stream, non-blocking
    int listenFd = -1;
    int slaveFd = -1;       // a pty's slave held open so the master never sees a hang-up
    std::string ptyName;    // /dev/pts/N
    bool linkMade = false;

    bool isSocket() const { return kind == Kind::Listen || kind == Kind::Connect; }
    bool connected() const { return fd >= 0; }
};

// Parses tcp-listen:[HOST:]PORT, tcp:HOST:PORT, pty[:LINK], dev:PATH or /PATH. 1 success, 0 failure.
int parseEndpoint(const std::string& text, Endpoint& out, std::string& error);
// Starts the endpoint: listens, connects (retrying until timeoutMs), creates the pty or opens the device.
int openEndpoint(Endpoint& e, int timeoutMs, std::string& error);
// Takes the one connection of a listener once its descriptor is readable.
int acceptEndpoint(Endpoint& e, std::string& error);
// Line for the user saying where the endpoint is.
std::string describeEndpoint(const Endpoint& e);
void closeEndpoint(Endpoint& e);

}  // namespace relay
