// test_files.h: a temporary folder per test and small file helpers, for native and Wine runs alike.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pictavo {

// A fresh empty folder, removed with everything in it when the test ends.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // name joined to the folder with the platform's separator.
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);  // empty when missing
bool FileExists(const std::string& path);
void MakeFolder(const std::string& path);
// n bytes of a repeatable pattern that differs from 0xFF, seeded so two files differ.
std::vector<std::uint8_t> PatternBytes(std::size_t n, unsigned seed = 1);

// Makes the tool's settings file name resolve to a fresh, empty place for this test.
void UseProfileFolder(const std::string& folder);

}  // namespace pictavo
