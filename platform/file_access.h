// file_access.h: whole-request file reads and writes by path, and the steps of a replacing save.
// Every call opens the file, does its one transfer and closes it again; nothing stays open.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pictavo {

// Length of an existing file (low 32 bits of its size). 0 for a null or empty path, a file that cannot
// be opened for reading (a folder included), an unreadable size, and an empty file alike.
std::uint32_t GetFileLength(const char* path);

// Like GetFileLength, but tells the cases apart: gives 1 and the length when the file could be opened
// for reading and its whole size fits 32 bits; 0 (length untouched) otherwise.
int QueryFileLength(const char* path, std::uint32_t& length);

// Reads up to count bytes at offset into buffer; gives the number read. 0 for a null or empty path, a
// file that cannot be opened, a position that cannot be set or a failed read; a short file gives less
// than count, an offset at or past its end gives 0.
std::uint32_t ReadFileAt(const char* path, void* buffer, std::uint32_t offset, std::uint32_t count);

// Writes count bytes from buffer at offset, creating the file when missing (never its folder); gives
// the number written, 0 on any failure. After a complete write the file ends at offset + count.
std::uint32_t WriteFileAt(const char* path, const void* buffer, std::uint32_t offset,
                          std::uint32_t count);

// Creates a new, empty file with a unique name in the folder of target and puts its path into
// tempPath (capacity counts the NUL). Gives 0 and creates nothing when the folder is missing or the
// name does not fit.
int CreateTempFileBeside(const char* target, char* tempPath, std::size_t capacity);

// Forces the written bytes of path to the disk. Gives 1 on success.
int FlushFileToDisk(const char* path);

// Puts the file from in place of target in one step, replacing an existing file. Gives 1 on success;
// on failure both files are as they were.
int MoveFileOver(const char* from, const char* target);

// Deletes a file. Gives 1 on success.
int RemoveFileAt(const char* path);

}  // namespace pictavo
