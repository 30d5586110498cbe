// link_test_support.cpp: temporary folders, the in-process terminal and the upload sequence.
#include "link_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "terminal_options.h"

namespace linktest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pictavo-link-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

InProcessTerminal::InProcessTerminal(const std::string& outDir, const std::vector<std::string>& args) {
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

terminal::TerminalSession::Stats InProcessTerminal::Stop() {
  if (!server_) return {};
  server_->Stop();
  if (thread_.joinable()) thread_.join();
  return server_->stats();
}

void WriteTcpSettings(const std::string& file, std::uint16_t port) {
  std::ofstream out(file);
  out << "[TYPE]\nROOTPATH=C:\\pictures\n\n[QorvaViaLink]\nTransport=TCP\nHost=127.0.0.1\nTcpPort=" << port << "\n";
}

void WriteSerialSettings(const std::string& file, const std::string& device) {
  std::ofstream out(file);
  out << "[QorvaViaLink]\nTransport=SERIAL\nComPort=" << device << "\nBaudRate=115200\n";
}

UploadResult Upload(CQorvaViaDev& device, long blockCommand, const std::vector<std::uint8_t>& payload,
                    const Timeouts& timeouts, HWND window) {
  UploadResult r;
  unsigned short status = 0;
  unsigned long value = 0;
  r.link = device.Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  r.open = device.Qorva_OpenCommPort(r.link);
  if (r.open == 1) {
    r.disable = device.Qv_SendCommandToQorva(r.link, 129, 0, &status, &value, timeouts.enableMs);
    if (r.disable == 1) {
      std::vector<std::uint8_t> copy = payload;
      long remaining = static_cast<long>(copy.size());
      long offset = 0;
      unsigned long index = 0;
      bool failed = false;
      while (remaining > 0) {
        const long block = remaining >= 524288 ? 524288 : remaining;
        long written = device.Qv_WriteDataToQorva(r.link, 25, copy.data() + offset, static_cast<unsigned long>(block), 0,
                                                  &status, nullptr, timeouts.writeMs, window);
        r.writes.push_back(written);
        if (written != 1) {
          failed = true;
          break;
        }
        r.blockCommands.push_back(device.Qv_SendCommandToQorva(r.link, blockCommand, static_cast<unsigned long>(block),
                                                               &status, &index, timeouts.blockCommandMs));
        ++index;
        remaining -= block;
        offset += block;
      }
      if (!failed) {
        r.enableSent = true;
        value = 0;
        r.enable = device.Qv_SendCommandToQorva(r.link, 129, 1, &status, &value, timeouts.enableMs);
      }
    }
  }
  device.Qv_DisConnect(r.open == 1 ? r.link : 0);
  return r;
}

std::vector<std::uint8_t> Pattern(std::size_t length, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(length);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 7);
  }
  return bytes;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  if (exists != nullptr) *exists = static_cast<bool>(in);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace linktest
