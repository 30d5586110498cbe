// link_test_support.h: what the native link tests share: temporary folders, an in-process terminal,
// settings files; and the upload sequence of upload_sequence.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QorvaViaDev.h"
#include "terminal_server.h"
#include "upload_sequence.h"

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
  terminal::TerminalStats Stop();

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

}  // namespace linktest
