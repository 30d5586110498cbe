// test_files.cpp: test folders and files through the standard library, independent of the back ends.
#include "test_files.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/profile.h"

namespace fs = std::filesystem;

namespace pictavo::test {

// The name joins a steady-clock count with a counter shared by the whole process. create_directory
// returns false when the name is taken, so the next attempt moves to the next counter value. After
// 100 taken names, it throws.
TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() /
                         ("pictavo-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    if (fs::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing. A folder that cannot be removed is
  // left in place.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::Join(const std::string& name) const { return (fs::path(path_) / name).string(); }

Bytes Noise(std::size_t count, unsigned seed) {
  Bytes bytes(count);
  std::uint32_t state = seed;
  for (auto& byte : bytes) {
    // Unsigned arithmetic wraps modulo 2^32. Only the top 8 bits are kept, because the low bits of
    // this generator repeat on short cycles. Seed 1 gives state 1015568748, whose top byte is 60.
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

Bytes Pattern(std::size_t count, unsigned seed) {
  Bytes bytes(count);
  // The modulo 251 keeps every byte in 0..250, so none is 0xFF. With seed 1 the bytes run 13, 20,
  // 27, and so on.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 13) % 251);
  return bytes;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed through the write, so this one check covers both the
  // open and the write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, Bytes(text.begin(), text.end())); }

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // istreambuf_iterator takes the raw bytes without skipping whitespace.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

bool Exists(const std::string& path) { return fs::exists(fs::path(path)); }

bool IsDirectory(const std::string& path) { return fs::is_directory(fs::path(path)); }

void MakeDirectory(const std::string& path) { fs::create_directories(fs::path(path)); }

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  // directory_iterator lists neither "." nor "..", and it throws when the folder is missing.
  for (const auto& entry : fs::directory_iterator(fs::path(folder))) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace pictavo::test

namespace pictavo::test {

void UseProfileFolder(const std::string& folder) {
#ifdef _WIN32
  (void)folder;
  // On Windows the folder argument is ignored. Any Pictavo.ini in the Windows folder is deleted,
  // with errors ignored.
  if (const char* windows = std::getenv("WINDIR")) {
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(windows) / "Pictavo.ini", error);
  }
#else
  SetProfileDirectory(folder.c_str());
#endif
}

}  // namespace pictavo::test
