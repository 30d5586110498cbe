// file_list.h: the full paths a folder search found, in the order found; growing it cannot throw.
#pragma once
#include <cstddef>

namespace pictavo {

class FileList {
 public:
  FileList() = default;
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;
  ~FileList();

  // Appends folder, one backslash and name. Gives 0 and leaves the list as it was when memory runs out.
  int Append(const char* folder, const char* name);

  std::size_t size() const { return size_; }
  const char* at(std::size_t index) const { return entries_[index]; }

 private:
  char** entries_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace pictavo
