// test_files.cpp: temporary folders and file helpers for the tests.
#include "test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/profile.h"

namespace pictavo {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  static std::mt19937 random(std::random_device{}());
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate = base / ("pictavo-test-" + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
}

TempFolder::~TempFolder() {
  std::error_code error;
  fs::remove_all(path_, error);
}

std::string TempFolder::operator/(const std::string& name) const { return (fs::path(path_) / name).string(); }

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return fs::exists(path); }

void MakeFolder(const std::string& path) { fs::create_directories(path); }

std::vector<std::uint8_t> PatternBytes(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> bytes(n);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
    if (b == 0xFF) b = 0x7F;
  }
  return bytes;
}

void UseProfileFolder(const std::string& folder) {
#ifdef _WIN32
  // The system resolves a bare name in the Windows folder: start each test without the file.
  (void)folder;
  if (const char* root = std::getenv("WINDIR")) {
    std::error_code error;
    fs::remove(fs::path(root) / "Pictavo.ini", error);
  }
#else
  SetProfileDirectory(folder.c_str());
#endif
}

}  // namespace pictavo
