// fd_stream_posix.h: a transport over a POSIX file descriptor (socket or tty), with poll-based time-outs.
#pragma once
#include "transport.h"

namespace qorva {

class FdStream : public Transport {
 public:
  // Takes ownership of fd, which must be non-blocking. isSocket selects send() (no SIGPIPE) over write().
  // wakeable: WakeReader works (one more descriptor); the terminal's many connections go without.
  FdStream(int fd, bool isSocket, std::uint32_t lineRate, std::string name, bool wakeable);
  ~FdStream() override;
  int Write(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) override;
  long Read(std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs) override;
  void Close() override;
  void WakeReader() override;
  std::uint32_t LineRate() const override { return lineRate_; }

 private:
  int fd_;
  bool isSocket_;
  std::uint32_t lineRate_;
  std::string name_;
  int wake_ = -1;  // an eventfd polled beside fd: once written, it wakes every read for good
};

}  // namespace qorva
