// link_test_support.h: what the link tests share: temporary folders, an in-process terminal, the
// tool's upload sequence and file helpers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QorvaViaDev.h"
#include "terminal_server.h"

namespace linktest {

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The reference terminal on a thread of this process, on a free loopback port (or a serial device).
class InProcessTerminal {
 public:
  // args: terminal options beyond --port 0 --out DIR --quiet (faults, --rate, --serial ...).
  InProcessTerminal(const std::string& outDir, const std::vector<std::string>& args = {});
  ~InProcessTerminal();
  bool started() const { return started_; }
  const std::string& error() const { return error_; }
  std::uint16_t port() const { return server_ ? server_->port() : 0; }
  // Stops the terminal and gives what its session saw.
  terminal::TerminalSession::Stats Stop();

 private:
  std::unique_ptr<terminal::TerminalServer> server_;
  std::thread thread_;
  bool started_ = false;
  std::string error_;
};

// Writes a settings file whose library section points at a TCP port (or a serial device), with a
// section of the tool's own beside it.
void WriteTcpSettings(const std::string& file, std::uint16_t port);
void WriteSerialSettings(const std::string& file, const std::string& device);

struct Timeouts {
  unsigned long enableMs = 15000;
  unsigned long blockCommandMs = 9000;
  unsigned long writeMs = 4000;
};

// Results of each call of one upload, in the order the tool makes them.
struct UploadResult {
  long link = 0;
  long open = 0;
  long disable = 0;
  std::vector<long> writes;
  std::vector<long> blockCommands;
  long enable = 0;  // 0 when not sent (a block write failed)
  bool enableSent = false;
};

// The tool's sequence for one payload: link number (mode 0), open, 129/0, blocks of at most 524,288
// bytes each written with data type 25 and followed by blockCommand (length, index), 129/1 unless a
// write failed, disconnect.
UploadResult Upload(CQorvaViaDev& device, long blockCommand, const std::vector<std::uint8_t>& payload,
                    const Timeouts& timeouts = Timeouts(), HWND window = nullptr);

std::vector<std::uint8_t> Pattern(std::size_t length, std::uint32_t seed);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path, bool* exists = nullptr);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string ReadFileText(const std::string& path);

}  // namespace linktest
