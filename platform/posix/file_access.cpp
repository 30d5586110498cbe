// file_access.cpp: POSIX back end of the file helpers.
//
// Windows opens with share modes (a reader lets others read, a writer lets others write); POSIX has no
// mandatory share modes and advisory locks bind only processes that ask for them, so no lock is taken:
// the tool is the only one touching its files. OPEN_EXISTING maps to O_RDONLY, OPEN_ALWAYS to
// O_WRONLY|O_CREAT (0666 less the umask); the archive attribute has no counterpart. A folder is refused
// where Windows would refuse to open it as a file.
#include "platform/file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_path.h"

namespace pictavo {

namespace {

int OpenPath(const char* path, int flags, mode_t mode = 0) {
  char posixPath[kPosixPathCapacity];
  if (!ToPosixPath(path, posixPath, sizeof posixPath)) return -1;
  int fd;
  do {
    fd = ::open(posixPath, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// An open file that is a regular file (or at least not a folder); a folder gives -1.
int OpenForReading(const char* path) {
  int fd = OpenPath(path, O_RDONLY);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The folder part of a POSIX path ("." when it has none), for syncing the folder after a rename.
void FolderOf(const char* posixPath, char* folder, std::size_t capacity) {
  const char* slash = std::strrchr(posixPath, '/');
  if (slash == nullptr) {
    std::snprintf(folder, capacity, ".");
  } else if (slash == posixPath) {
    std::snprintf(folder, capacity, "/");
  } else {
    std::snprintf(folder, capacity, "%.*s", static_cast<int>(slash - posixPath), posixPath);
  }
}

}  // namespace

int QueryFileLength(const char* path, std::uint32_t& length) {
  int fd = OpenForReading(path);
  if (fd < 0) return 0;
  struct stat info;
  int ok = ::fstat(fd, &info) == 0 && info.st_size >= 0 &&
           static_cast<unsigned long long>(info.st_size) <= 0xFFFFFFFFull;
  ::close(fd);
  if (ok) length = static_cast<std::uint32_t>(info.st_size);
  return ok;
}

std::uint32_t GetFileLength(const char* path) {
  int fd = OpenForReading(path);
  if (fd < 0) return 0;
  struct stat info;
  std::uint32_t length = 0;
  if (::fstat(fd, &info) == 0) length = static_cast<std::uint32_t>(info.st_size);
  ::close(fd);
  // Windows answers an unreadable size with all 32 bits set; the helper turns that into 0 everywhere.
  return length == 0xFFFFFFFFu ? 0 : length;
}

std::uint32_t ReadFileAt(const char* path, void* buffer, std::uint32_t offset, std::uint32_t count) {
  int fd = OpenForReading(path);
  if (fd < 0) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::uint32_t done = 0;
  // One logical request: pread may stop short of count only at the end of the file or on a signal.
  while (done < count) {
    ssize_t got = ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset) + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      done = 0;  // a failed request counts as nothing read
      break;
    }
    if (got == 0) break;
    done += static_cast<std::uint32_t>(got);
  }
  ::close(fd);
  return done;
}

std::uint32_t WriteFileAt(const char* path, const void* buffer, std::uint32_t offset,
                          std::uint32_t count) {
  int fd = OpenPath(path, O_WRONLY | O_CREAT, 0666);
  if (fd < 0) return 0;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t put = ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset) + done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      done = 0;  // a failed request counts as nothing written
      break;
    }
    done += static_cast<std::uint32_t>(put);
  }
  // The file must end where the new bytes end; if it cannot be cut, the save did not succeed.
  if (done == count && ::ftruncate(fd, static_cast<off_t>(offset) + count) != 0) done = 0;
  ::close(fd);
  return done;
}

int CreateTempFileBeside(const char* target, char* tempPath, std::size_t capacity) {
  char posixTarget[kPosixPathCapacity];
  if (!ToPosixPath(target, posixTarget, sizeof posixTarget) || tempPath == nullptr) return 0;
  int written = std::snprintf(tempPath, capacity, "%s.XXXXXX", posixTarget);
  if (written < 0 || static_cast<std::size_t>(written) >= capacity) return 0;
  int fd = ::mkstemp(tempPath);
  if (fd < 0) return 0;
  // mkstemp makes the file private; give it the mode the target has, or a new file's usual mode.
  struct stat info;
  mode_t mode;
  if (::stat(posixTarget, &info) == 0 && S_ISREG(info.st_mode)) {
    mode = info.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  ::close(fd);
  return 1;
}

int FlushFileToDisk(const char* path) {
  int fd = OpenForReading(path);
  if (fd < 0) return 0;
  int ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

int MoveFileOver(const char* from, const char* target) {
  char posixFrom[kPosixPathCapacity];
  char posixTarget[kPosixPathCapacity];
  if (!ToPosixPath(from, posixFrom, sizeof posixFrom) ||
      !ToPosixPath(target, posixTarget, sizeof posixTarget)) {
    return 0;
  }
  if (::rename(posixFrom, posixTarget) != 0) return 0;
  // The rename itself lives in the folder: sync it so the new name survives a power cut.
  char folder[kPosixPathCapacity];
  FolderOf(posixTarget, folder, sizeof folder);
  int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return 1;
}

int RemoveFileAt(const char* path) {
  char posixPath[kPosixPathCapacity];
  if (!ToPosixPath(path, posixPath, sizeof posixPath)) return 0;
  return ::unlink(posixPath) == 0;
}

}  // namespace pictavo
