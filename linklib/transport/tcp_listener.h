// tcp_listener.h: the terminal's listening socket (POSIX).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "transport.h"

namespace qorva {

class TcpListener {
 public:
  TcpListener() = default;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  // Listens on host:port (port 0: the system picks one). Gives 1, or 0 and a reason.
  int Listen(const char* host, std::uint16_t port, std::string& why);
  std::uint16_t port() const { return port_; }

  // Waits up to timeoutMs for a connection; null on time-out or failure (why says which, empty on time-out).
  std::unique_ptr<Transport> Accept(std::uint32_t timeoutMs, std::string& why);
  void Close();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace qorva
