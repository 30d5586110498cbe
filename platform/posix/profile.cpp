// profile.cpp: POSIX back end of the private-profile functions, with the Windows rules: a bare file name
// lives in the profile directory, names ignore letter case, the file is rewritten whole and replaced in
// one step so a failed write leaves the old file.
#include "platform/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/byte_buffer.h"
#include "platform/file_access.h"
#include "platform/posix/posix_path.h"
#include "platform/posix/profile_text.h"

namespace pictavo {

namespace {

// Static storage starts zeroed, so every lookup uses DefaultProfileDirectory until
// SetProfileDirectory stores a path here, which is already converted to slashes.
char gProfileDirectory[kPosixPathCapacity];  // empty: the default below

// Takes HOME first and falls back to the password entry of the real user id; a home of "/home/u"
// gives "/home/u/.config/pictavo", and an empty or unknown home gives 0.
int DefaultProfileDirectory(char* out, std::size_t capacity) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* entry = ::getpwuid(::getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] == '\0') return 0;
  int written = std::snprintf(out, capacity, "%s/.config/pictavo", home);
  // Output that snprintf had to cut counts as a failure rather than a shorter directory.
  return written > 0 && static_cast<std::size_t>(written) < capacity;
}

int ProfileDirectory(char* out, std::size_t capacity) {
  if (gProfileDirectory[0] == '\0') return DefaultProfileDirectory(out, capacity);
  int written = std::snprintf(out, capacity, "%s", gProfileDirectory);
  return written > 0 && static_cast<std::size_t>(written) < capacity;
}

// A name with no folder in it goes into the profile directory (as Windows puts it into its own).
int ResolveProfilePath(const char* file, char* out, std::size_t capacity, bool& bare) {
  char posixFile[kPosixPathCapacity];
  if (!ToPosixPath(file, posixFile, sizeof posixFile)) return 0;
  // Decided after backslashes became slashes, so "sub\\a.ini" counts as having a folder and is not
  // moved into the profile directory.
  bare = std::strchr(posixFile, '/') == nullptr;
  // A name with a folder is used as written; a relative one resolves against the current directory
  // when opened.
  if (!bare) return std::snprintf(out, capacity, "%s", posixFile) < static_cast<int>(capacity);
  char folder[kPosixPathCapacity];
  if (!ProfileDirectory(folder, sizeof folder)) return 0;
  int written = std::snprintf(out, capacity, "%s/%s", folder, posixFile);
  return written > 0 && static_cast<std::size_t>(written) < capacity;
}

// mkdir -p for the profile directory.
int MakeFolders(const char* folder) {
  char path[kPosixPathCapacity];
  if (std::snprintf(path, sizeof path, "%s", folder) >= static_cast<int>(sizeof path)) return 0;
  // Starting one byte in keeps the leading '/' of an absolute path; "/a/b/c" makes "/a", then
  // "/a/b", then "/a/b/c", and EEXIST lets parts that already exist pass.
  for (char* p = path + 1; *p != '\0'; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    if (::mkdir(path, 0777) != 0 && errno != EEXIST) return 0;
    *p = '/';
  }
  return ::mkdir(path, 0777) == 0 || errno == EEXIST;
}

// Missing lets a write create the file; Failed means the file exists but was not read, so a write
// must not replace it.
enum class FileRead { Missing, Read, Failed };

FileRead ReadWholeFile(const char* path, ByteBuffer& out) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  // ENOTDIR, where a part of the path is a plain file, counts as missing rather than as a read
  // failure.
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? FileRead::Missing : FileRead::Failed;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return FileRead::Failed;
  }
  // The buffer is sized from fstat; a failed allocation leaves ok() false and skips the loop, and
  // a file that shrank meanwhile ends the loop early at got == 0.
  ByteBuffer text = ByteBuffer::FilledWithFF(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (text.ok() && done < text.size()) {
    ssize_t got = ::read(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return FileRead::Failed;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (!text.ok()) return FileRead::Failed;
  // Only the bytes actually read are kept; bytes added to the file after fstat are not read.
  text.Shrink(done);
  out = static_cast<ByteBuffer&&>(text);
  return FileRead::Read;
}

// Capacity must be at least 1; with capacity 5 and a text of 8 characters, 4 are copied and 4 is
// returned.
std::uint32_t StoreCut(const char* text, std::size_t length, char* buffer, std::uint32_t capacity) {
  if (length > capacity - 1) length = capacity - 1;
  if (length != 0) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return static_cast<std::uint32_t>(length);
}

}  // namespace

int SetProfileDirectory(const char* directory) {
  if (directory == nullptr || directory[0] == '\0') {
    gProfileDirectory[0] = '\0';
    return 1;
  }
  char posixDirectory[kPosixPathCapacity];
  // Converting into a local buffer first keeps the previous directory when the new one is refused.
  if (!ToPosixPath(directory, posixDirectory, sizeof posixDirectory)) return 0;
  std::memcpy(gProfileDirectory, posixDirectory, std::strlen(posixDirectory) + 1);
  return 1;
}

std::uint32_t GetProfileText(const char* section, const char* key, const char* fallback, char* buffer,
                             std::uint32_t capacity, const char* file) {
  // Without room for a NUL nothing is stored and 0 is returned.
  if (buffer == nullptr || capacity == 0) return 0;
  if (fallback == nullptr) fallback = "";
  // Only trailing spaces of the fallback are dropped: "abc  " is stored as "abc", while leading
  // spaces stay.
  std::size_t fallbackLength = std::strlen(fallback);
  while (fallbackLength > 0 && fallback[fallbackLength - 1] == ' ') --fallbackLength;

  char path[kPosixPathCapacity];
  bool bare = false;
  ByteBuffer text;
  // A missing file, a failed read and an unresolvable name all end in the fallback, exactly like a
  // missing key.
  if (section == nullptr || key == nullptr || !ResolveProfilePath(file, path, sizeof path, bare) ||
      ReadWholeFile(path, text) != FileRead::Read) {
    return StoreCut(fallback, fallbackLength, buffer, capacity);
  }
  const char* value = nullptr;
  std::size_t valueLength = 0;
  if (!FindProfileValue(reinterpret_cast<const char*>(text.data()), text.size(), section, key, &value,
                        &valueLength)) {
    return StoreCut(fallback, fallbackLength, buffer, capacity);
  }
  // value points into text, so it is copied out here while text is still alive.
  return StoreCut(value, valueLength, buffer, capacity);
}

int WriteProfileText(const char* section, const char* key, const char* value, const char* file) {
  char path[kPosixPathCapacity];
  bool bare = false;
  if (section == nullptr || key == nullptr || value == nullptr ||
      !ResolveProfilePath(file, path, sizeof path, bare)) {
    return 0;
  }
  // Only the profile directory is created on demand; a name with its own folder needs that folder
  // to exist already.
  if (bare) {
    char folder[kPosixPathCapacity];
    if (!ProfileDirectory(folder, sizeof folder) || !MakeFolders(folder)) return 0;
  }
  ByteBuffer text;
  FileRead read = ReadWholeFile(path, text);
  if (read == FileRead::Failed) return 0;  // never replace a file that could not be read
  ByteBuffer edited;
  // A missing file is edited as empty text, which SetProfileValue turns into a new section holding
  // the key.
  if (!SetProfileValue(reinterpret_cast<const char*>(text.data()), read == FileRead::Read ? text.size() : 0,
                       section, key, value, edited)) {
    return 0;
  }
  // WriteFileAt counts bytes in 32 bits, so a larger result is refused rather than cut.
  if (edited.size() > 0xFFFFFFFFu) return 0;
  auto length = static_cast<std::uint32_t>(edited.size());

  char temp[kPosixPathCapacity];
  // The temporary file sits beside the target so the rename stays within one file system; written,
  // synced and only then moved over, the old file stays whole on any failure, and the temporary
  // file is removed.
  if (!CreateTempFileBeside(path, temp, sizeof temp)) return 0;
  if (WriteFileAt(temp, edited.data(), 0, length) != length || !FlushFileToDisk(temp) ||
      !MoveFileOver(temp, path)) {
    RemoveFileAt(temp);
    return 0;
  }
  return 1;
}

}  // namespace pictavo
