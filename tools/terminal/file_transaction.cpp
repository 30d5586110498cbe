// file_transaction.cpp: writing aside, keeping the old files, putting changes in place and undoing them.
#include "file_transaction.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace terminal {
namespace fs = std::filesystem;

namespace {

std::string Error(const std::string& what, int code) { return what + ": " + std::strerror(code); }

int WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t length, std::string& why) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    why = Error("creating " + path, errno);
    return 0;
  }
  bool ok = length == 0 || std::fwrite(data, 1, length, f) == length;
  int error = errno;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    why = Error("writing " + path, error != 0 ? error : errno);
    std::remove(path.c_str());
    return 0;
  }
  return 1;
}

// Anything there but a folder is kept (a symbolic link as itself: Linux links the link, not its target).
bool HasFileToKeep(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// A second name for the file, so putting the new one in place never loses the old. A hard link costs
// nothing; where the file system has none, a copy does the same.
int Keep(const std::string& path, const std::string& kept, std::string& why) {
  ::unlink(kept.c_str());
  if (::link(path.c_str(), kept.c_str()) == 0) return 1;
  std::error_code ec;
  fs::copy_file(path, kept, fs::copy_options::overwrite_existing, ec);
  if (!ec) return 1;
  why = "keeping a copy of " + path + ": " + ec.message();
  return 0;
}

}  // namespace

FileTransaction::~FileTransaction() { Clear(); }

std::string FileTransaction::Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

int FileTransaction::Write(const std::string& name, const std::uint8_t* data, std::size_t length, std::string& why) {
  if (!WriteWhole(Path(name + ".new"), data, length, why)) return 0;
  Change change;
  change.name = name;
  changes_.push_back(change);
  return 1;
}

void FileTransaction::Remove(const std::string& name) {
  Change change;
  change.name = name;
  change.remove = true;
  changes_.push_back(change);
}

int FileTransaction::Apply(std::string& why) {
  for (Change& c : changes_) {
    const std::string path = Path(c.name);
    if (!HasFileToKeep(path)) continue;  // nothing to keep; a folder in the way fails its step below
    if (!Keep(path, Path(c.name + ".old"), why)) {
      Undo(why);
      return 0;
    }
    c.kept = true;
  }
  for (Change& c : changes_) {
    const std::string path = Path(c.name);
    if (c.remove) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        why = Error("removing " + path, errno);
        Undo(why);
        return 0;
      }
    } else if (std::rename(Path(c.name + ".new").c_str(), path.c_str()) != 0) {
      why = Error("putting " + path + " in place", errno);
      Undo(why);
      return 0;
    }
    c.done = true;
  }
  for (Change& c : changes_) {
    if (c.kept) ::unlink(Path(c.name + ".old").c_str());
  }
  changes_.clear();
  return 1;
}

// Back to the folder as it was: each step taken is reversed, newest first.
void FileTransaction::Undo(std::string& why) {
  for (auto c = changes_.rbegin(); c != changes_.rend(); ++c) {
    if (!c->done) continue;
    const std::string path = Path(c->name);
    if (c->kept) {
      // Should even this fail, the old file stays beside as NAME.old for a person to put back.
      if (std::rename(Path(c->name + ".old").c_str(), path.c_str()) != 0) {
        why += "; restoring " + path + " failed (" + std::strerror(errno) + "), the old file is " + c->name + ".old";
      }
      c->kept = false;
    } else if (!c->remove && ::unlink(path.c_str()) != 0) {
      why += "; removing the new " + path + " failed: " + std::strerror(errno);
    }
  }
  Clear();
}

void FileTransaction::Clear() {
  for (const Change& c : changes_) {
    if (c.kept) ::unlink(Path(c.name + ".old").c_str());
    if (!c.remove && !c.done) ::unlink(Path(c.name + ".new").c_str());
  }
  changes_.clear();
}

}  // namespace terminal
