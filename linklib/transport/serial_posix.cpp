// serial_posix.cpp: a serial device (or a pty standing in for one) in raw 8N1 mode with termios.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "fd_stream_posix.h"
#include "transport.h"

namespace qorva {
namespace {

speed_t SpeedFor(std::uint32_t baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}

}  // namespace

std::unique_ptr<Transport> OpenSerial(const char* device, std::uint32_t baud, std::string& why) {
  const std::string name = device;
  int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = "opening " + name + ": " + SystemErrorText(errno);
    return nullptr;
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    why = "configuring " + name + ": " + SystemErrorText(errno);
    ::close(fd);
    return nullptr;
  }
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  // A pty ignores the speed; a real port takes one of the standard rates.
  if (speed_t speed = SpeedFor(baud)) {
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
  }
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    why = "configuring " + name + ": " + SystemErrorText(errno);
    ::close(fd);
    return nullptr;
  }
  ::tcflush(fd, TCIOFLUSH);
  why.clear();
  return std::make_unique<FdStream>(fd, false, baud / 10, name, true);
}

}  // namespace qorva
