// serial_win32.cpp: a COM port through the Win32 comm API, overlapped so reading and writing overlap.
#include <windows.h>

#include "transport.h"

namespace qorva {
namespace {

// Read time-outs that Wine on a pty honours as Windows does: return after 20 ms of quiet once bytes
// came, or after 50 ms with none; Read loops up to its caller's time-out.
constexpr DWORD kReadInterval = 20;
// Serves both as the COMMTIMEOUTS total and as the base of the 2050 ms wait in Read. That wait
// only matters if the driver does not end the read itself.
constexpr DWORD kReadSlice = 50;

// Each direction has its own event and OVERLAPPED, so one thread can read while another writes.
// rate_ is bytes per second at 10 bits per byte (start, 8 data, stop): 115200 baud gives 11520.
class CommStream : public Transport {
 public:
  // A failed CreateEventA leaves a null handle; the destructor and the wake checks skip null
  // events.
  CommStream(HANDLE h, std::uint32_t baud, std::string name) : h_(h), rate_(baud / 10), name_(std::move(name)) {
    readEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    writeEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    wakeEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~CommStream() override {
    Close();
    if (readEvent_) CloseHandle(readEvent_);
    if (writeEvent_) CloseHandle(writeEvent_);
    if (wakeEvent_) CloseHandle(wakeEvent_);
  }

  // Writes in chunks of at most 64 KiB. A chunk that completes with some bytes counts as progress
  // and the loop goes on with the rest.
  int Write(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) override {
    while (length > 0) {
      if (h_ == INVALID_HANDLE_VALUE) return 0;
      DWORD chunk = length > 65536 ? 65536 : static_cast<DWORD>(length);
      OVERLAPPED ov{};
      ov.hEvent = writeEvent_;
      ResetEvent(writeEvent_);
      DWORD done = 0;
      if (!WriteFile(h_, data, chunk, &done, &ov)) {
        DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
          SetError("writing to " + name_ + ": " + SystemErrorText(static_cast<int>(error)));
          return 0;
        }
        // The chunk itself takes time on the line: only the time beyond that counts as no progress.
        DWORD budget = timeoutMs + (rate_ > 0 ? static_cast<DWORD>(1000ull * chunk / rate_) : 0);
        // On a time-out the write is cancelled and GetOverlappedResult waits for that cancel. ov
        // and the data are then no longer in use, and done holds the bytes that did go out.
        if (WaitForSingleObject(writeEvent_, budget) != WAIT_OBJECT_0) {
          CancelIo(h_);
          GetOverlappedResult(h_, &ov, &done, TRUE);
          if (done == 0) {
            SetError("writing to " + name_ + ": nothing could be sent for " + std::to_string(budget) + " ms");
            return 0;
          }
        } else if (!GetOverlappedResult(h_, &ov, &done, FALSE)) {
          SetError("writing to " + name_ + ": " + SystemErrorText(static_cast<int>(GetLastError())));
          return 0;
        }
      }
      // When WriteFile finished at once, it set done itself.
      data += done;
      length -= done;
    }
    return 1;
  }

  // Repeats short overlapped reads until bytes arrive, timeoutMs has passed, the wake event is set
  // or an error occurs. It gives the count, 0 or -1. The tick subtraction is unsigned, so it still
  // works when the tick count wraps.
  long Read(std::uint8_t* buffer, std::size_t capacity, std::uint32_t timeoutMs) override {
    const DWORD start = GetTickCount();
    for (;;) {
      if (h_ == INVALID_HANDLE_VALUE) return -1;
      // A wake-up is checked before each slice, so a set wake event ends the read without starting
      // another ReadFile.
      if (wakeEvent_ && WaitForSingleObject(wakeEvent_, 0) == WAIT_OBJECT_0) return 0;
      OVERLAPPED ov{};
      ov.hEvent = readEvent_;
      ResetEvent(readEvent_);
      DWORD got = 0;
      DWORD want = capacity > 65536 ? 65536 : static_cast<DWORD>(capacity);
      if (!ReadFile(h_, buffer, want, &got, &ov)) {
        DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
          // A read that fails at once with ERROR_TIMEOUT is a quiet line and returns 0 without
          // trying again.
          if (error == ERROR_TIMEOUT) return 0;
          SetError("reading from " + name_ + ": " + SystemErrorText(static_cast<int>(error)));
          return -1;
        }
        HANDLE events[2] = {readEvent_, wakeEvent_};
        // The COMMTIMEOUTS normally complete the read within kReadSlice. The extra 2000 ms only
        // bounds a driver that does not honour them.
        const DWORD waited = WaitForMultipleObjects(wakeEvent_ ? 2 : 1, events, FALSE, kReadSlice + 2000);
        // On a wake-up or on the backstop time-out the read is cancelled and its result awaited. A
        // wake-up returns what had arrived. A time-out falls through with got and may loop.
        if (waited != WAIT_OBJECT_0) {
          CancelIo(h_);
          GetOverlappedResult(h_, &ov, &got, TRUE);
          if (waited == WAIT_OBJECT_0 + 1) return got > 0 ? static_cast<long>(got) : 0;
        } else if (!GetOverlappedResult(h_, &ov, &got, FALSE)) {
          DWORD failed = GetLastError();
          // A timed-out overlapped read reports ERROR_TIMEOUT with nothing read: a quiet line.
          if (failed != ERROR_TIMEOUT && failed != ERROR_OPERATION_ABORTED) {
            SetError("reading from " + name_ + ": " + SystemErrorText(static_cast<int>(failed)));
            return -1;
          }
          got = 0;
        }
      }
      if (got > 0) return static_cast<long>(got);
      // Only a slice with nothing read gets here; the loop goes on until timeoutMs is used up.
      if (GetTickCount() - start >= timeoutMs) return 0;
    }
  }

  void Close() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

  void WakeReader() override {
    if (wakeEvent_) SetEvent(wakeEvent_);
  }

  std::uint32_t LineRate() const override { return rate_; }

 private:
  HANDLE h_;
  std::uint32_t rate_;
  std::string name_;
  HANDLE readEvent_ = nullptr;
  HANDLE writeEvent_ = nullptr;
  // Manual-reset, so it stays signalled after WakeReader.
  HANDLE wakeEvent_ = nullptr;  // manual reset: once set, every read returns at once
};

}  // namespace

std::unique_ptr<Transport> OpenSerial(const char* device, std::uint32_t baud, std::string& why) {
  std::string name = device;
  std::string path = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = "opening " + name + ": " + SystemErrorText(static_cast<int>(GetLastError()));
    return nullptr;
  }
  // Asks for 64 KiB buffers each way; the result is not checked.
  SetupComm(h, 65536, 65536);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(h, &dcb)) {
    why = "reading the settings of " + name + ": " + SystemErrorText(static_cast<int>(GetLastError()));
    CloseHandle(h);
    return nullptr;
  }
  // Raw 8N1 with no hardware or software flow control. fAbortOnError FALSE keeps a line error from
  // cancelling reads and writes.
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!SetCommState(h, &dcb)) {
    // A port without modem lines (a pty under Wine) may refuse them; the data path does not need them.
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    if (!SetCommState(h, &dcb)) {
      why = "setting " + name + " to " + std::to_string(baud) + " baud 8N1: " +
            SystemErrorText(static_cast<int>(GetLastError()));
      CloseHandle(h);
      return nullptr;
    }
  }
  // A read ends 20 ms after the last byte or 50 ms after it began, whichever comes first. Zero
  // write time-outs leave the limit to Write's own budget.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = kReadInterval;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = kReadSlice;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(h, &timeouts)) {
    why = "setting the time-outs of " + name + ": " + SystemErrorText(static_cast<int>(GetLastError()));
    CloseHandle(h);
    return nullptr;
  }
  // Drops stale bytes and pending I/O and clears any recorded line error, so the first read starts
  // clean.
  PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  DWORD errors = 0;
  ClearCommError(h, &errors, nullptr);
  why.clear();
  return std::make_unique<CommStream>(h, baud, name);
}

}  // namespace qorva
