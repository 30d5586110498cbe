// tcp_listener_posix.cpp: the terminal's listening socket and its accepted connections.
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fd_stream_posix.h"
#include "tcp_listener.h"

namespace qorva {

TcpListener::~TcpListener() { Close(); }

// Safe to call more than once; fd_ is -1 afterwards.
void TcpListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Any earlier socket is closed first. Each address from getaddrinfo is tried in turn, and the
// first that binds and listens is kept. On failure why holds the reason from the last address
// tried.
int TcpListener::Listen(const char* host, std::uint16_t port, std::string& why) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host, service.c_str(), &hints, &list);
  if (rc != 0) {
    why = "looking up " + std::string(host) + ": " + ::gai_strerror(rc);
    return 0;
  }
  const std::string name = std::string(host) + ":" + service;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      why = "creating a socket: " + SystemErrorText(errno);
      continue;
    }
    // Lets the port be bound again while connections from an earlier run are still in TIME_WAIT;
    // the result is not checked.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The terminal serves many connections at once: a burst of them must wait in the queue, not be dropped.
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      why = "listening on " + name + ": " + SystemErrorText(errno);
      ::close(fd);
      continue;
    }
    // With port 0 this reads back the port the system chose, for IPv4 or IPv6.
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    fd_ = fd;
    ::freeaddrinfo(list);
    return 1;
  }
  ::freeaddrinfo(list);
  return 0;
}

// why stays empty both on a time-out and on a poll interrupted by a signal.
std::unique_ptr<Transport> TcpListener::Accept(std::uint32_t timeoutMs, std::string& why) {
  why.clear();
  if (fd_ < 0) {
    why = "not listening";
    return nullptr;
  }
  pollfd p{fd_, POLLIN, 0};
  int r = ::poll(&p, 1, static_cast<int>(timeoutMs));
  if (r <= 0) {
    if (r < 0 && errno != EINTR) why = "waiting for a connection: " + SystemErrorText(errno);
    return nullptr;
  }
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  // accept4 makes the socket non-blocking, as FdStream requires. EAGAIN, EINTR and ECONNABORTED
  // mean the connection went away or was not ready. They give null with an empty why, like a
  // time-out.
  int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) {
    if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) why = "accepting a connection: " + SystemErrorText(errno);
    return nullptr;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // The default "peer" is for names that getnameinfo cannot render.
  char text[INET6_ADDRSTRLEN + 8] = "peer";
  char serv[16] = "";
  ::getnameinfo(reinterpret_cast<sockaddr*>(&peer), size, text, sizeof text, serv, sizeof serv,
                NI_NUMERICHOST | NI_NUMERICSERV);
  // Line rate 0 and not wakeable: each accepted connection costs only its own descriptor.
  return std::make_unique<FdStream>(fd, true, 0, std::string(text) + ":" + serv, false);
}

}  // namespace qorva
