// scratch_dir.h: one private folder per fuzzing process (in memory when /dev/shm exists) for targets
// whose code under test reads or writes files; emptied before each input so runs do not depend on
// each other.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz {

inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "pictavo-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("pictavo fuzz: creating a scratch folder");
      std::abort();
    }
    // Removed when the fuzzer exits normally; a crashed run leaves it for inspection.
    static const std::string kept = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(kept, ignored);
    });
    return pattern;
  }();
  return dir;
}

// Removes everything inside the scratch folder, keeping the folder.
inline void EmptyScratchDir() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ScratchDir(), ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

inline std::string ScratchPath(const std::string& name) { return ScratchDir() + "/" + name; }

inline void WriteScratchFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(ScratchPath(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The file's bytes; false when it does not exist or cannot be read.
inline bool ReadScratchFile(const std::string& name, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(ScratchPath(name), std::ios::binary | std::ios::ate);
  if (!in) return false;
  bytes.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
}

}  // namespace fuzz
