// content_store.cpp: the output folder: taking it up, committing payloads, and the manifest.
#include "content_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_transaction.h"
#include "preview_page.h"
#include "terminal_log.h"

namespace terminal {
namespace fs = std::filesystem;

namespace {

const char kManifest[] = "manifest.txt";
const char kPreview[] = "preview.html";
const char kStartBitmap[] = "start-image.bmp";

// Gives 1 with the file's bytes (none when it is missing), 0 and why when it cannot be read.
int ReadWhole(const std::string& path, bool& present, std::vector<std::uint8_t>& bytes, std::string& why) {
  present = false;
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return 1;
    why = "opening " + path + ": " + std::strerror(errno);
    return 0;
  }
  struct stat st {};
  int ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
  // When fstat itself fails, st stays zeroed, so S_ISDIR is false and the reason given is "not a
  // plain file".
  if (!ok) why = path + (S_ISDIR(st.st_mode) ? " is a folder, not a file" : " is not a plain file");
  // The size is checked before any allocation, so a file too large to be a payload is refused
  // without being read.
  if (ok && static_cast<std::uint64_t>(st.st_size) > kMaxPayloadSize) {
    why = path + " holds " + std::to_string(st.st_size) + " bytes, more than a payload can";
    ok = 0;
  }
  if (ok) {
    try {
      bytes.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
      why = "no memory to read " + path;
      ok = 0;
    }
  }
  // Reads until the vector is full; a zero read means the file shrank after fstat, and EINTR
  // simply retries the same offset.
  for (std::size_t at = 0; ok && at < bytes.size();) {
    ssize_t n = ::read(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = "reading " + path + ": " + (n < 0 ? std::strerror(errno) : "the file got shorter");
      ok = 0;
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // present is true only when every byte was read; on failure the caller still gets 0 and why,
  // never a partial file.
  present = ok == 1;
  return ok;
}

// The manifest's lines name files and reasons; a line break inside one would split an entry.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

int NumberOf(const std::string& line) {
  return std::atoi(line.c_str() + std::strlen("update "));
}


}  // namespace

std::string ContentStore::Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

int ContentStore::Open(const std::string& dir, std::string& why) {
  dir_ = dir;
  std::error_code ec;
  // The error from create_directories is used only as the reason when the path is not a folder
  // afterwards, so an existing folder passes.
  fs::create_directories(dir_, ec);
  if (!fs::is_directory(dir_)) {
    why = "the output folder " + dir_ + ": " + (ec ? ec.message() : std::string("not a folder"));
    return 0;
  }
  // Only the manifest and preview are checked here; a folder in place of a payload file is caught
  // by ReadWhole below.
  for (const char* name : {kManifest, kPreview}) {
    const fs::file_status status = fs::status(Path(name), ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      why = Path(name) + (fs::is_directory(status) ? " is a folder, not a file" : " is not a plain file");
      return 0;
    }
  }
  for (int p = 0; p < kPayloadCount; ++p) {
    bool present = false;
    std::vector<std::uint8_t> bytes;
    if (!ReadWhole(Path(PayloadFile(p)), present, bytes, why)) return 0;
    // The summary is reset first, so a missing payload file reads as absent even when Open is
    // called a second time.
    held_[p] = PayloadSummary();
    if (present) held_[p] = Summarize(p, bytes);
  }
  // Everything learned from the manifest is reset before reading, so only the lines found now
  // count.
  history_.clear();
  lastNumber_ = 0;
  lastCommitted_ = 0;
  std::ifstream manifest(Path(kManifest));
  std::string line;
  while (std::getline(manifest, line)) {
    // Only lines starting with "update " are history; the header and per-payload lines that
    // ManifestText writes are skipped.
    if (line.rfind("update ", 0) != 0) continue;
    history_.push_back(line);
    // Keeps the last kHistoryKept update lines, so a manifest that grew toward kHistoryLimit is
    // cut back here.
    if (history_.size() > kHistoryKept) history_.pop_front();
    // The largest number wins whatever the line order, so the next update gets a number above
    // every recorded one.
    lastNumber_ = std::max(lastNumber_, NumberOf(line));
    // Only lines containing ": committed" move lastCommitted_; for example, "update 7: committed
    // ..." sets it to 7.
    if (line.find(": committed") != std::string::npos) lastCommitted_ = std::max(lastCommitted_, NumberOf(line));
  }
  // Rewritten at start: the content lines follow the files as found, and a folder that cannot be
  // written shows now rather than at the first commit.
  return Rewrite(history_, why);
}

int ContentStore::Rewrite(const std::deque<std::string>& history, std::string& why) {
  FileTransaction files(dir_);
  // Preview is written before the manifest, so the manifest is the last change and
  // FileTransaction's commit point.
  if (!files.Write(kPreview, PreviewPage(held_), why) || !files.Write(kManifest, ManifestText(held_, history), why)) {
    return 0;
  }
  return files.Apply(why);
}

int ContentStore::Commit(const std::vector<CommitItem>& items, const std::string& text, std::string& why) {
  // Changes go to a copy, so held_ keeps describing the folder until Apply succeeds.
  Content next = held_;
  FileTransaction files(dir_);
  for (const CommitItem& item : items) {
    const int p = item.payload;
    if (!files.Write(PayloadFile(p), item.bytes.data(), item.bytes.size(), why)) return 0;
    next[p] = Summarize(p, item.bytes, item.crc);
  }
  for (const CommitItem& item : items) {
    if (item.payload == kStartImage) {
      // A nonzero BitmapFileSize writes that many leading bytes as the .bmp; otherwise any earlier
      // .bmp is removed so it cannot describe old content.
      if (std::uint32_t size = BitmapFileSize(item.bytes)) {
        if (!files.Write(kStartBitmap, item.bytes.data(), size, why)) return 0;
      } else {
        files.Remove(kStartBitmap);
      }
    }
    if (item.payload == kScreenSet) {
      for (int s : next[kScreenSet].filled) {
        // Slot s starts at s * kScreenSlotSize; for example, slot 2 starts at twice that size.
        const std::uint8_t* slot = item.bytes.data() + static_cast<std::size_t>(s) * kScreenSlotSize;
        if (!files.Write(ScreenFileName(s), slot, JpegLength(slot), why)) return 0;
      }
      for (int s : held_[kScreenSet].filled) {
        // Files of old slots are removed when the new set has fewer slots or the slot no longer
        // holds a JPEG.
        if (s >= static_cast<int>(next[kScreenSet].slots) || !SlotIsJpeg(item.bytes.data() + std::size_t(s) * kScreenSlotSize)) {
          files.Remove(ScreenFileName(s));
        }
      }
    }
  }
  // The number follows the last recorded update, committed or only recorded, so numbers never
  // repeat.
  const int number = lastNumber_ + 1;
  std::deque<std::string> history = history_;
  history.push_back("update " + std::to_string(number) + ": " + OneLine(text));
  while (history.size() > kHistoryKept) history.pop_front();
  // The manifest goes in place last: until it does, the folder still describes the old content.
  if (!files.Write(kPreview, PreviewPage(next), why) || !files.Write(kManifest, ManifestText(next, history), why) ||
      !files.Apply(why)) {
    return 0;
  }
  // State moves only after Apply succeeds; on any earlier return, memory and folder both keep the
  // old content.
  held_ = std::move(next);
  history_ = std::move(history);
  lastNumber_ = number;
  lastCommitted_ = number;
  return number;
}

qorva::ContentAnswer ContentStore::Answer() const {
  qorva::ContentAnswer answer;
  answer.lastCommittedUpdate = static_cast<std::uint32_t>(lastCommitted_);
  for (std::uint32_t code : {35u, 33u, 34u}) {
    const PayloadSummary& h = held_[PayloadForCommand(code)];
    answer.payloads.push_back({code, h.present, static_cast<std::uint32_t>(h.length), h.crc});
  }
  return answer;
}

int ContentStore::RecordUpdate(const std::string& text) {
  const int number = lastNumber_ + 1;
  const std::string line = "update " + std::to_string(number) + ": " + OneLine(text);
  std::string why;
  // Rewriting starts when the append would make kHistoryLimit lines. For example, with 149 lines
  // held, the last 99 plus the new line give kHistoryKept, 100. Here history_ holds at least 149
  // lines, so the iterator arithmetic stays in range.
  if (history_.size() + 1 >= kHistoryLimit) {
    std::deque<std::string> history(history_.end() - static_cast<long>(kHistoryKept - 1), history_.end());
    history.push_back(line);
    if (!Rewrite(history, why)) {
      LogError("recording update " + std::to_string(number) + ": " + why);
      return 0;
    }
    history_ = std::move(history);
  } else {
    const std::string path = Path(kManifest);
    const std::string entry = line + "\n";
    // There is no O_CREAT, so a manifest removed since Open makes the append fail instead of
    // starting a file with no header.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    struct stat st {};
    ssize_t n = -1;
    // fstat records the old end before writing, so a partial write can be cut back to it.
    if (fd >= 0 && ::fstat(fd, &st) == 0) n = ::write(fd, entry.data(), entry.size());
    // errno is saved before close or string building can change it.
    const int error = errno;
    if (n != static_cast<ssize_t>(entry.size())) {
      // A part of a line would read as an entry of its own: the manifest goes back to its old end.
      if (fd >= 0 && n > 0) (void)::ftruncate(fd, st.st_size);
      if (fd >= 0) ::close(fd);
      LogError("recording update " + std::to_string(number) + " in " + path + ": " +
               (n >= 0 ? std::string("the disk took only part of it") : std::strerror(error)));
      return 0;
    }
    ::close(fd);
    history_.push_back(line);
  }
  lastNumber_ = number;
  return number;
}

std::string ContentStore::ManifestText(const Content& content, const std::deque<std::string>& history) const {
  std::ostringstream out;
  // The header is not an "update " line, so Open skips it when reading the history back.
  out << "pictavo-terminal content\n";
  for (int p = 0; p < kPayloadCount; ++p) {
    const PayloadSummary& h = content[p];
    out << PayloadFile(p) << ": ";
    if (!h.present) {
      out << "none\n";
      continue;
    }
    out << h.length << " bytes, crc32 " << HexText(h.crc);
    if (p == kScreenSet) out << ", " << h.slots << " slots, " << h.filled.size() << " filled";
    out << "\n";
  }
  out << "updates:\n";
  for (const std::string& line : history) out << line << "\n";
  return out.str();
}


}  // namespace terminal
