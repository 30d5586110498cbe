// file_list.cpp: a plain growable array of owned strings with no-throw allocation.
#include "package/file_list.h"

#include <cstring>
#include <new>

namespace pictavo {

// The array and every entry up to size_ came from new[]; slots past size_ were never set and are
// not touched.
FileList::~FileList() {
  for (std::size_t i = 0; i < size_; ++i) delete[] entries_[i];
  delete[] entries_;
}

int FileList::Append(const char* folder, const char* name) {
  if (size_ == capacity_) {
    std::size_t grown = capacity_ == 0 ? 16 : capacity_ * 2;
    // The bound keeps grown * sizeof(char*) from wrapping in the new[] size.
    if (grown < capacity_ || grown > static_cast<std::size_t>(-1) / sizeof(char*)) return 0;
    char** entries = new (std::nothrow) char*[grown];
    if (entries == nullptr) return 0;
    if (size_ != 0) std::memcpy(entries, entries_, size_ * sizeof(char*));
    delete[] entries_;
    entries_ = entries;
    capacity_ = grown;
  }
  std::size_t folderLength = std::strlen(folder);
  std::size_t nameLength = std::strlen(name);
  // For example, folder "C:\s" and name "01.bin" need 4 + 1 + 6 + 1 = 12 bytes with the
  // terminator.
  char* path = new (std::nothrow) char[folderLength + 1 + nameLength + 1];
  // If this fails after the array grew, only the capacity has changed.
  if (path == nullptr) return 0;
  std::memcpy(path, folder, folderLength);
  path[folderLength] = '\\';
  std::memcpy(path + folderLength + 1, name, nameLength + 1);
  entries_[size_++] = path;
  return 1;
}

}  // namespace pictavo
