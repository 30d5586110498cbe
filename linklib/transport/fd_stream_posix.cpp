// fd_stream_posix.cpp: reads and writes on a non-blocking descriptor, waiting with poll().
#include "fd_stream_posix.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qorva {

std::string SystemErrorText(int code) { return std::strerror(code); }

// If eventfd fails, wake_ is left at -1, the same as not wakeable.
FdStream::FdStream(int fd, bool isSocket, std::uint32_t lineRate, std::string name, bool wakeable)
    : fd_(fd), isSocket_(isSocket), lineRate_(lineRate), name_(std::move(name)) {
  // Without it the reader still stops, only at the end of its read slice.
  if (wakeable) wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FdStream::~FdStream() {
  Close();
  if (wake_ >= 0) ::close(wake_);
}

void FdStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Adds 1 to the eventfd counter, retrying when interrupted. Nothing reads the counter back, so it
// stays readable from then on.
void FdStream::WakeReader() {
  if (wake_ < 0) return;
  const std::uint64_t one = 1;
  while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Sends until every byte is out, or returns 0 with the reason set. timeoutMs bounds each wait for
// room, not the whole write, so a peer that keeps taking bytes slowly never times out.
int FdStream::Write(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) {
  while (length > 0) {
    if (fd_ < 0) return 0;
    ssize_t n = isSocket_ ? ::send(fd_, data, length, MSG_NOSIGNAL) : ::write(fd_, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    // Interrupted by a signal before anything was sent: try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      SetError("writing to " + name_ + ": " + SystemErrorText(errno));
      return 0;
    }
    pollfd p{fd_, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(timeoutMs));
    if (r == 0) {
      SetError("writing to " + name_ + ": nothing could be sent for " + std::to_string(timeoutMs) + " ms");
      return 0;
    }
    if (r < 0 && errno != EINTR) {
      SetError("waiting to write to " + name_ + ": " + SystemErrorText(errno));
      return 0;
    }
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) {
      SetError("writing to " + name_ + ": the link failed");
      return 0;
    }
  }
  return 1;
}

// Gives the byte count, 0 for a time-out, an interrupt, a wake-up or readiness with nothing to
// read, and -1 for a failure or a closed peer. It waits at most once; without an eventfd only the
// first pollfd is watched.
long FdStream::Read(std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs) {
  if (fd_ < 0) return -1;
  pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
  int r = ::poll(p, wake_ >= 0 ? 2 : 1, static_cast<int>(timeoutMs));
  if (r == 0) return 0;
  if (r < 0) {
    if (errno == EINTR) return 0;
    SetError("waiting to read from " + name_ + ": " + SystemErrorText(errno));
    return -1;
  }
  if (wake_ >= 0 && p[1].revents != 0) return 0;  // woken: the count stays, so later reads return at once too
  ssize_t n = isSocket_ ? ::recv(fd_, buffer, capacity, 0) : ::read(fd_, buffer, capacity);
  if (n > 0) return static_cast<long>(n);
  // A read of 0 bytes after readiness means the peer closed its end.
  if (n == 0) {
    SetError(name_ + ": closed by the other end");
    return -1;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  SetError("reading from " + name_ + ": " + SystemErrorText(errno));
  return -1;
}

}  // namespace qorva
