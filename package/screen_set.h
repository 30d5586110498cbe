// screen_set.h: a folder of numbered JPEG files packed into fixed slots, one file per slot.
#pragma once
#include <cstdint>

#include "package/file_list.h"
#include "package/image_package.h"
#include "package/message_callback.h"

namespace pictavo {

constexpr const char* kScreenFilePattern = "*.jpg";
// Shown when a screen file cannot be read in full.
constexpr const char* kScreenFileUnreadableText = "File UnCorrect";

// Number of entries of folder matching the wildcard pattern (search text "folder\pattern"); 0 when
// nothing matches or the search fails.
std::int32_t CountFiles(const char* folder, const char* pattern);

// Appends the full path (folder, one backslash, name) of every entry of folder matching pattern to
// list, in the order the search gives them. Gives 0 when the search text does not fit or memory runs
// out for the list; 1 otherwise, an empty list included.
int ListFiles(const char* folder, const char* pattern, FileList& list);

enum class IndexedFileRead {
  Read,        // working holds the file's size bytes (0 for an empty file or one that cannot be opened)
  NoFile,      // no entry begins with the index's digits
  TooLarge,    // the file is larger than slotSize
  Unreadable,  // the file cannot be read in full, or its full path is longer than 255 characters
};

// Takes the file of index from list as the packing does: FindIndexedFile, then its length, then an
// all-or-nothing read into working (slotSize bytes). size gets the file's length.
IndexedFileRead ReadIndexedFile(const FileList& list, const char* folder, std::int32_t index,
                                std::uint32_t slotSize, std::uint8_t* working, std::uint32_t& size);

// Why a packed set ended where it did, for the operator or a report.
struct ScreenSetEnd {
  enum Cause {
    AllPlaced,    // every matching entry got a slot
    NoFile,       // no entry carries the next index
    TooLarge,     // the entry of the next index is larger than a slot
    Unreadable,   // the entry of the next index could not be read in full (or its path is too long)
    BlockFull,    // the folder gained entries since the block was sized
    NotPacked,    // nothing was listed (no entries, no memory, search text too long)
  } cause = NotPacked;
  std::int32_t index = 0;  // the index the set ended at: the number of slots filled
};

// Fills block (blockLength bytes, already 0xFF) slot by slot: slot i gets the entry whose name begins
// with the two digits of i, from index 0 up, one index per matching entry. The first index without a
// file, or whose file is larger than slotSize, ends the set quietly; one whose file cannot be read in
// full (a full path longer than 255 characters included) ends it after showMessage("File UnCorrect").
// Gives the bytes filled, a multiple of slotSize; 0 when nothing was filled or no memory was left for
// the list; more than blockLength, with nothing written past the block, when the folder gained entries
// since the block was sized.
// end, when given, receives why the set ended.
std::int64_t PackScreenSet(const char* folder, const char* pattern, std::uint32_t slotSize,
                           std::uint8_t* block, std::uint32_t blockLength, MessageCallback showMessage,
                           ScreenSetEnd* end = nullptr);

// Full path of the first entry in fileList whose name (the part after folder and its separator) begins
// with index formatted "%02d", compared byte by byte; "" when there is none. Indices from 100 on have
// three digits and so never match.
const char* FindIndexedFile(const FileList& fileList, const char* folder, std::int32_t index);

enum class ScreenSetLoad {
  Loaded,          // the new set replaced the old one; screenSetLoaded is 1
  NoMatchingFile,  // nothing matched "*.jpg": screenFileCount 0, the earlier set stays whole
  Failed,          // no slot filled, folder too large for memory, or it changed meanwhile: earlier set kept
};

// Loads the screen set from folder into package. Only a Loaded outcome changes the set (block and
// length); screenFileCount always gets the number of matching entries found. "File UnCorrect" goes
// through showMessage; what the operator is told about a Failed load is the caller's business.
ScreenSetLoad LoadScreenSetInto(ImagePackage& package, const char* folder, MessageCallback showMessage,
                                ScreenSetEnd* end = nullptr);

}  // namespace pictavo
