// screen_set.cpp: counting, listing and packing the numbered screen files of one folder.
#include "package/screen_set.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "package/file_helpers.h"
#include "platform/dir_search.h"
#include "platform/text_buffer.h"

namespace pictavo {

namespace {

// Includes the terminator.
constexpr std::size_t kSearchTextCapacity = 1024;

// "folder\pattern", as the Windows search takes it; 0 when it does not fit.
int BuildSearchText(const char* folder, const char* pattern, char* out) {
  // snprintf gives the length it needed, so a value of 1024 or more means the text was cut. A null
  // folder or pattern counts as empty.
  int written = std::snprintf(out, kSearchTextCapacity, "%s\\%s", folder != nullptr ? folder : "",
                              pattern != nullptr ? pattern : "");
  return written > 0 && static_cast<std::size_t>(written) < kSearchTextCapacity;
}

// Answers 1 to every entry. CountFiles gives whatever SearchDirectory returns with it.
class EntryCounter : public DirEntrySink {
 public:
  int OnEntry(const char*) override { return 1; }
};

class ListBuilder : public DirEntrySink {
 public:
  ListBuilder(FileList& list, const char* folder) : list_(list), folder_(folder) {}
  // Once Append fails, every later entry gets 0 as well; ListFiles sees the failure through
  // outOfMemory.
  int OnEntry(const char* name) override {
    if (!list_.Append(folder_, name)) outOfMemory = true;
    return outOfMemory ? 0 : 1;
  }
  bool outOfMemory = false;

 private:
  FileList& list_;
  const char* folder_;
};

}  // namespace

std::int32_t CountFiles(const char* folder, const char* pattern) {
  char searchText[kSearchTextCapacity];
  if (!BuildSearchText(folder, pattern, searchText)) return 0;
  EntryCounter counter;
  return SearchDirectory(searchText, counter);
}

// Gives the first entry, in list order, whose file name starts with the two-digit key of index,
// for example "03" for 3. Entries must be folder, one separator, then name, as ListBuilder makes
// them. Index 123 gives "123", which never matches because only two characters are compared. Gives
// "" rather than null when nothing matches.
const char* FindIndexedFile(const FileList& fileList, const char* folder, std::int32_t index) {
  char key[16];
  std::snprintf(key, sizeof key, "%02d", static_cast<int>(index));
  std::size_t keyLength = std::strlen(key);
  std::size_t nameStart = std::strlen(folder != nullptr ? folder : "") + 1;
  for (std::size_t i = 0; i < fileList.size(); ++i) {
    const char* entry = fileList.at(i);
    std::size_t entryLength = std::strlen(entry);
    // An entry shorter than folder plus separator has no name here and is skipped.
    if (entryLength < nameStart) continue;
    const char* name = entry + nameStart;
    // Capped at 2, so a name "5" has length 1 and does not match "05".
    std::size_t prefixLength = ::strnlen(name, 2);
    if (prefixLength == keyLength && std::memcmp(name, key, keyLength) == 0) return entry;
  }
  return "";
}

// The search's own result is ignored: a folder with no match gives 1 and an unchanged list. Only a
// search text that does not fit, or running out of memory, gives 0. A null folder makes every path
// start with a backslash.
int ListFiles(const char* folder, const char* pattern, FileList& list) {
  if (folder == nullptr) folder = "";
  char searchText[kSearchTextCapacity];
  if (!BuildSearchText(folder, pattern, searchText)) return 0;
  ListBuilder builder(list, folder);
  SearchDirectory(searchText, builder);
  return builder.outOfMemory ? 0 : 1;
}

IndexedFileRead ReadIndexedFile(const FileList& list, const char* folder, std::int32_t index,
                                std::uint32_t slotSize, std::uint8_t* working, std::uint32_t& size) {
  // size stays 0 for NoFile. For TooLarge it holds the file's length.
  size = 0;
  const char* found = FindIndexedFile(list, folder, index);
  if (found[0] == '\0') return IndexedFileRead::NoFile;
  // A path the tool's 255-character path buffers cannot hold is refused, never cut.
  PathText path;
  if (!path.Assign(found)) return IndexedFileRead::Unreadable;
  size = GetFileLength(path.c_str());
  // A file exactly slotSize long still fits.
  if (size > slotSize) return IndexedFileRead::TooLarge;
  if (!ReadFileExact(working, path.c_str(), 0, size)) return IndexedFileRead::Unreadable;
  return IndexedFileRead::Read;
}

// Slot i takes the file numbered i, not the i-th one listed, and packing stops at the first number
// with no file. For example, files 00, 01 and 03 fill two slots, end at index 2 with NoFile, and
// give 2 * slotSize. Only a file's own bytes are copied into its slot, so the rest of the slot
// keeps what block held.
std::int64_t PackScreenSet(const char* folder, const char* pattern, std::uint32_t slotSize,
                           std::uint8_t* block, std::uint32_t blockLength, MessageCallback showMessage,
                           ScreenSetEnd* end) {
  // When end is null, writes go to a local, so later code needs no checks.
  ScreenSetEnd ignored;
  if (end == nullptr) end = &ignored;
  *end = ScreenSetEnd{};
  if (folder == nullptr) folder = "";
  FileList list;
  if (!ListFiles(folder, pattern, list) || list.size() == 0) return 0;

  ByteBuffer working = ByteBuffer::FilledWithFF(slotSize);
  if (!working.ok()) return 0;

  std::int64_t offset = 0;
  // Stays AllPlaced unless the loop breaks. index counts the slots placed.
  end->cause = ScreenSetEnd::AllPlaced;
  for (std::size_t i = 0; i < list.size(); ++i) {
    end->index = static_cast<std::int32_t>(i);
    std::uint32_t size = 0;
    IndexedFileRead read =
        ReadIndexedFile(list, folder, static_cast<std::int32_t>(i), slotSize, working.data(), size);
    // Only an unreadable file is reported to the operator; NoFile and TooLarge end silently, with
    // the cause in end.
    if (read == IndexedFileRead::Unreadable) showMessage(kScreenFileUnreadableText);
    if (read != IndexedFileRead::Read) {
      end->cause = read == IndexedFileRead::NoFile     ? ScreenSetEnd::NoFile
                   : read == IndexedFileRead::TooLarge ? ScreenSetEnd::TooLarge
                                                       : ScreenSetEnd::Unreadable;
      break;
    }
    // Gives more than blockLength, which the caller treats as failure. With blockLength 102400 and
    // slotSize 51200, a third file gives 153600.
    if (offset + slotSize > blockLength) {
      end->cause = ScreenSetEnd::BlockFull;
      return offset + slotSize;
    }
    if (size != 0) std::memcpy(block + offset, working.data(), size);
    offset += slotSize;
    end->index = static_cast<std::int32_t>(i + 1);
  }
  // A multiple of slotSize; 0 when the first number has no file.
  return offset;
}

ScreenSetLoad LoadScreenSetInto(ImagePackage& package, const char* folder, MessageCallback showMessage,
                                ScreenSetEnd* end) {
  if (end != nullptr) *end = ScreenSetEnd{};
  // The count is stored even when the load fails.
  std::int32_t count = CountFiles(folder, kScreenFilePattern);
  package.screenFileCount = count;
  if (count <= 0) return ScreenSetLoad::NoMatchingFile;

  // Built aside and swapped in only on success, so a failed load keeps the earlier set whole.
  std::int64_t length = static_cast<std::int64_t>(count) * kScreenSlotSize;
  // Example: 3 files need 153600 bytes. The limit allows at most 41943 files.
  if (length > INT32_MAX) return ScreenSetLoad::Failed;
  ByteBuffer block = ByteBuffer::FilledWithFF(static_cast<std::size_t>(length));
  if (!block.ok()) return ScreenSetLoad::Failed;

  std::int64_t packed = PackScreenSet(folder, kScreenFilePattern, kScreenSlotSize, block.data(),
                                      static_cast<std::uint32_t>(length), showMessage, end);
  // 0 means no slot was filled; more than length means the block was full. A partial set, such as
  // one stopped at a missing number, is accepted, with screenSetLength covering only the packed
  // slots.
  if (packed == 0 || packed > length) return ScreenSetLoad::Failed;

  package.screenSetData = static_cast<ByteBuffer&&>(block);
  package.screenSetLength = static_cast<std::int32_t>(packed);
  package.screenSetLoaded = 1;
  return ScreenSetLoad::Loaded;
}

}  // namespace pictavo
