// tcp_win32.cpp: connecting to the terminal over TCP with Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>

#include "transport.h"

namespace qorva {
namespace {

// Winsock must be started before the first socket and may be stopped after the last one.
class WinsockUse {
 public:
  // WSAStartup counts its calls and WSACleanup undoes one. A WinsockUse held by each stream keeps
  // Winsock started while that socket exists.
  WinsockUse() {
    WSADATA data;
    ok_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockUse() {
    if (ok_) WSACleanup();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

class SocketStream : public Transport {
 public:
  // netEvent is already selected for FD_READ | FD_CLOSE on s; the stream owns both.
  SocketStream(std::unique_ptr<WinsockUse> use, SOCKET s, WSAEVENT netEvent, HANDLE wakeEvent, std::string name)
      : use_(std::move(use)), s_(s), netEvent_(netEvent), wakeEvent_(wakeEvent), name_(std::move(name)) {}
  // The socket is closed in the body. use_, declared first, is destroyed last, so WSACleanup runs
  // after closesocket.
  ~SocketStream() override {
    Close();
    WSACloseEvent(netEvent_);
    CloseHandle(wakeEvent_);
  }

  // Sends in chunks of at most 1 MiB, since send takes an int length. When the socket would block,
  // select waits up to timeoutMs for room; that limit applies to each wait, not to the whole
  // write.
  int Write(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) override {
    while (length > 0) {
      if (s_ == INVALID_SOCKET) return 0;
      int chunk = length > (1u << 20) ? (1 << 20) : static_cast<int>(length);
      int n = send(s_, reinterpret_cast<const char*>(data), chunk, 0);
      if (n > 0) {
        data += n;
        length -= static_cast<std::size_t>(n);
        continue;
      }
      int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) {
        SetError("writing to " + name_ + ": " + SystemErrorText(error));
        return 0;
      }
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(s_, &writable);
      // Example: 2500 ms gives 2 seconds and 500000 microseconds.
      timeval tv{static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
      int r = select(0, nullptr, &writable, nullptr, &tv);
      if (r == 0) {
        SetError("writing to " + name_ + ": nothing could be sent for " + std::to_string(timeoutMs) + " ms");
        return 0;
      }
      if (r == SOCKET_ERROR) {
        SetError("waiting to write to " + name_ + ": " + SystemErrorText(WSAGetLastError()));
        return 0;
      }
    }
    return 1;
  }

  // Tries recv, waits once on the socket and wake events, then tries once more. A second
  // would-block gives 0. It gives the count, 0 for a time-out or wake-up, and -1 for a closed peer
  // or an error.
  long Read(std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs) override {
    if (s_ == INVALID_SOCKET) return -1;
    // A set wake event ends every read at once, before any data is taken.
    if (WaitForSingleObject(wakeEvent_, 0) == WAIT_OBJECT_0) return 0;
    const int want = capacity > (1u << 20) ? (1 << 20) : static_cast<int>(capacity);
    for (bool waited = false;; waited = true) {
      int n = recv(s_, reinterpret_cast<char*>(buffer), want, 0);
      if (n > 0) return n;
      if (n == 0) {
        SetError(name_ + ": closed by the other end");
        return -1;
      }
      int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) {
        SetError("reading from " + name_ + ": " + SystemErrorText(error));
        return -1;
      }
      if (waited) return 0;
      // A recv that would block re-arms FD_READ, so data arriving from here on sets netEvent_.
      HANDLE events[2] = {netEvent_, wakeEvent_};
      const DWORD r = WaitForMultipleObjects(2, events, FALSE, timeoutMs);
      // WAIT_OBJECT_0 + 1 is the wake event, and WAIT_TIMEOUT is the time-out; both give 0.
      if (r != WAIT_OBJECT_0) return 0;  // time-out or woken
      WSANETWORKEVENTS seen;
      // Resets netEvent_ and clears the recorded events, so the next wait does not fire on an
      // event already handled.
      WSAEnumNetworkEvents(s_, netEvent_, &seen);
    }
  }

  void Close() override {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = INVALID_SOCKET;
  }

  void WakeReader() override { SetEvent(wakeEvent_); }

  std::uint32_t LineRate() const override { return 0; }

 private:
  std::unique_ptr<WinsockUse> use_;
  SOCKET s_;
  WSAEVENT netEvent_;
  HANDLE wakeEvent_;  // manual reset: once set, every read returns at once
  std::string name_;
};

}  // namespace

// The WinsockUse made here moves into the stream on success. On every failure path it is destroyed
// here, which undoes the WSAStartup.
std::unique_ptr<Transport> ConnectTcp(const char* host, std::uint16_t port, std::uint32_t timeoutMs, std::string& why) {
  const std::string name = std::string(host) + ":" + std::to_string(port);
  auto use = std::make_unique<WinsockUse>();
  if (!use->ok()) {
    why = "starting Winsock: " + SystemErrorText(WSAGetLastError());
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  // getaddrinfo returns a Winsock error code, which SystemErrorText turns into text.
  if (int rc = getaddrinfo(host, service.c_str(), &hints, &list)) {
    why = "looking up " + std::string(host) + ": " + SystemErrorText(rc);
    return nullptr;
  }
  why = "connecting to " + name + ": no address";
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    SOCKET s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (s == INVALID_SOCKET) {
      why = "creating a socket: " + SystemErrorText(WSAGetLastError());
      continue;
    }
    u_long nonBlocking = 1;
    // Non-blocking, so connect returns WSAEWOULDBLOCK and select bounds the wait to timeoutMs for
    // each address.
    ioctlsocket(s, FIONBIO, &nonBlocking);
    int error = 0;
    if (connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) == SOCKET_ERROR) {
      error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval tv{static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
        // Winsock reports a failed non-blocking connect in the except set, not the writable set.
        // SO_ERROR then gives the code; if it reads 0 while the except set is marked, the connect
        // is taken as refused.
        int r = select(0, nullptr, &writable, &failed, &tv);
        int size = sizeof error;
        if (r == 0) {
          error = WSAETIMEDOUT;
        } else if (r == SOCKET_ERROR) {
          error = WSAGetLastError();
        } else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
          error = WSAGetLastError();
        } else if (error == 0 && FD_ISSET(s, &failed)) {
          error = WSAECONNREFUSED;
        }
      }
    }
    if (error != 0) {
      why = "connecting to " + name + ": " + SystemErrorText(error);
      closesocket(s);
      continue;
    }
    // Frames are written whole; waiting to merge them with later ones only adds delay.
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    freeaddrinfo(list);
    // Reads wait on two events, the socket's and a wake-up, so a closing link need not wait out a slice.
    WSAEVENT netEvent = WSACreateEvent();
    HANDLE wakeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // WSAEventSelect ties FD_READ and FD_CLOSE to netEvent_ and keeps the socket non-blocking.
    if (netEvent == WSA_INVALID_EVENT || wakeEvent == nullptr ||
        WSAEventSelect(s, netEvent, FD_READ | FD_CLOSE) == SOCKET_ERROR) {
      why = "preparing the socket to " + name + ": " + SystemErrorText(WSAGetLastError());
      if (netEvent != WSA_INVALID_EVENT) WSACloseEvent(netEvent);
      if (wakeEvent != nullptr) CloseHandle(wakeEvent);
      // On failure the socket is closed here and the WinsockUse is released as it leaves scope.
      closesocket(s);
      return nullptr;
    }
    why.clear();
    return std::make_unique<SocketStream>(std::move(use), s, netEvent, wakeEvent, name);
  }
  freeaddrinfo(list);
  return nullptr;
}

}  // namespace qorva
