// test_files.h: throwaway folders and files for the unit tests, made without the code under test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace pictavo::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The folder joined with name by the platform's separator.
  std::string Join(const std::string& name) const;

 private:
  std::string path_;
};

// count bytes that never hold 0xFF and differ with seed, so a copied file is told from filler.
Bytes Pattern(std::size_t count, unsigned seed = 1);
// count bytes that do not deflate (a linear congruential sequence): the link carries every one.
Bytes Noise(std::size_t count, unsigned seed = 1);

void WriteBytes(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
Bytes ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
void MakeDirectory(const std::string& path);
// The names in a folder, sorted.
std::set<std::string> Names(const std::string& folder);

}  // namespace pictavo::test

namespace pictavo::test {

// Makes the tool's settings file name resolve to a fresh, empty place for this test (on Windows the
// system's Windows folder: the file there is removed instead).
void UseProfileFolder(const std::string& folder);

}  // namespace pictavo::test
