// transport.h: a byte stream to the other end (TCP or serial), the same to the protocol either way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace qorva {

// One reader thread and one writer thread may use a transport at the same time; Close runs when
// neither does.
class Transport {
 public:
  virtual ~Transport() = default;

  // Writes every byte; gives 1, or 0 when the link failed or no byte could go out for timeoutMs.
  virtual int Write(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) = 0;

  // Waits at most timeoutMs for bytes; gives the number read, 0 on time-out, -1 when the link is gone.
  virtual long Read(std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs) = 0;

  virtual void Close() = 0;

  // Makes a Read under way, and every later one, return 0 at once: the reader thread sees its stop
  // flag without waiting out its read slice, so closing a link costs no idle poll. (The connections
  // a terminal accepts are not wakeable: they spare the descriptor, and nothing stops their reads.)
  virtual void WakeReader() = 0;

  // Bytes per second the line carries (serial: baud / 10), 0 when the transport does not know (TCP).
  virtual std::uint32_t LineRate() const = 0;

  // The last failure in words, with the system's own text.
  std::string LastError() const {
    std::lock_guard<std::mutex> lock(errorLock_);
    return error_;
  }

 protected:
  void SetError(const std::string& text) {
    std::lock_guard<std::mutex> lock(errorLock_);
    error_ = text;
  }

 private:
  mutable std::mutex errorLock_;
  std::string error_;
};

// Connects to host:port within timeoutMs. Gives null and a reason when it cannot.
std::unique_ptr<Transport> ConnectTcp(const char* host, std::uint16_t port, std::uint32_t timeoutMs, std::string& why);

// Opens a serial device (Windows: "COM5"; POSIX: a device path such as a pty), raw 8N1 at baud.
std::unique_ptr<Transport> OpenSerial(const char* device, std::uint32_t baud, std::string& why);

// The system's text for an error number (errno, or GetLastError / WSAGetLastError on Windows).
std::string SystemErrorText(int code);

}  // namespace qorva
