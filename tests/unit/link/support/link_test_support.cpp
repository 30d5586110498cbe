// link_test_support.cpp: temporary folders, the in-process terminal and the upload sequence.
#include "link_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "terminal_options.h"

namespace linktest {

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs the writable, NUL-terminated copy
  // below.
  std::string pattern = (std::filesystem::temp_directory_path() / "pictavo-link-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
  if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

InProcessTerminal::InProcessTerminal(const std::string& outDir, const std::vector<std::string>& args) {
  // Port 0 lets the server pick a free port, and the caller's args follow these. started_ is set
  // only after Start succeeds; otherwise error_ holds the reason.
  std::vector<std::string> all = {"--port", "0", "--out", outDir, "--quiet"};
  all.insert(all.end(), args.begin(), args.end());
  terminal::TerminalOptions options;
  if (terminal::ParseTerminalOptions(all, options, error_) != 1) return;
  server_ = std::make_unique<terminal::TerminalServer>(options);
  if (!server_->Start(error_)) return;
  started_ = true;
  thread_ = std::thread([this] { server_->Run(); });
}

InProcessTerminal::~InProcessTerminal() { Stop(); }

terminal::TerminalStats InProcessTerminal::Stop() {
  // Gives empty stats when no server was made. Otherwise it stops the server, joins the Run thread
  // and returns the server's counts.
  if (!server_) return {};
  server_->Stop();
  if (thread_.joinable()) thread_.join();
  return server_->stats();
}

void WriteTcpSettings(const std::string& file, std::uint16_t port) {
  std::ofstream out(file);
  // Writes the tool's [TYPE] section beside the link section, so tests run against a file shaped
  // like the tool's own.
  out << "[TYPE]\nROOTPATH=C:\\pictures\n\n[QorvaViaLink]\nTransport=TCP\nHost=127.0.0.1\nTcpPort=" << port << "\n";
}

void WriteSerialSettings(const std::string& file, const std::string& device) {
  std::ofstream out(file);
  out << "[QorvaViaLink]\nTransport=SERIAL\nComPort=" << device << "\nBaudRate=115200\n";
}

}  // namespace linktest
