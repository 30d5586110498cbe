// tcp_posix.cpp: connecting to the terminal over TCP with POSIX sockets.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fd_stream_posix.h"
#include "transport.h"

namespace qorva {

// Tries each address in turn, each connect bounded by timeoutMs, so n addresses can take up to n ×
// timeoutMs. why holds the last failure, or "no address" when the list gives none.
std::unique_ptr<Transport> ConnectTcp(const char* host, std::uint16_t port, std::uint32_t timeoutMs, std::string& why) {
  const std::string name = std::string(host) + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host, service.c_str(), &hints, &list);
  if (rc != 0) {
    why = "looking up " + std::string(host) + ": " + ::gai_strerror(rc);
    return nullptr;
  }
  why = "connecting to " + name + ": no address";
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      why = "creating a socket: " + SystemErrorText(errno);
      continue;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    int error = 0;
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(timeoutMs));
        socklen_t size = sizeof error;
        if (r == 0) {
          error = ETIMEDOUT;
        } else if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
          error = errno;
        }
      }
    }
    if (error != 0) {
      why = "connecting to " + name + ": " + SystemErrorText(error);
      ::close(fd);
      continue;
    }
    // Frames are written whole; waiting to merge them with later ones only adds delay.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::freeaddrinfo(list);
    why.clear();
    // Wakeable, so closing a link can end a pending read at once.
    return std::make_unique<FdStream>(fd, true, 0, name, true);
  }
  ::freeaddrinfo(list);
  return nullptr;
}

}  // namespace qorva
