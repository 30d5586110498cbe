// file_transaction.h: replaces a set of files in one folder all together or not at all.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

// New files are written aside (NAME.new) first. Apply then keeps a second link to every file it is
// about to replace or remove (NAME.old) and puts the changes in place in the order given; when any
// step fails it undoes every step already taken, so the folder is left as it was, byte for byte. The
// change given last is the commit point: readers trust the folder once it is in place.
class FileTransaction {
 public:
  explicit FileTransaction(std::string dir) : dir_(std::move(dir)) {}
  FileTransaction(const FileTransaction&) = delete;
  FileTransaction& operator=(const FileTransaction&) = delete;
  ~FileTransaction();  // removes files written aside and never put in place

  // Writes the new content of name aside. Gives 1, or 0 and why.
  int Write(const std::string& name, const std::uint8_t* data, std::size_t length, std::string& why);
  int Write(const std::string& name, const std::string& text, std::string& why) {
    return Write(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), why);
  }

  // name is to go (a missing file is no failure).
  void Remove(const std::string& name);

  // Gives 1 with every change in place, or 0 and why with the folder as it was.
  int Apply(std::string& why);

 private:
  struct Change {
    std::string name;
    bool remove = false;
    bool kept = false;  // NAME.old links the file it replaces
    bool done = false;
  };
  std::string Path(const std::string& name) const;
  void Undo(std::string& why);
  void Clear();

  std::string dir_;
  std::vector<Change> changes_;
};

}  // namespace terminal
