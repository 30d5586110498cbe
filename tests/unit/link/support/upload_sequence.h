// upload_sequence.h: the tool's call sequence for one payload and the byte helpers the link tests share
// (native and under Wine).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QorvaViaDev.h"

namespace linktest {

struct Timeouts {
  unsigned long enableMs = 15000;
  unsigned long blockCommandMs = 9000;
  unsigned long writeMs = 4000;
};

// Results of each call of one upload, in the order the tool makes them.
struct UploadResult {
  long link = 0;
  long open = 0;
  long disable = 0;
  std::vector<long> writes;
  std::vector<long> blockCommands;
  long enable = 0;  // 0 when not sent (a block write failed)
  bool enableSent = false;
};

// The tool's sequence for one payload: link number (mode 0), open, 129/0, blocks of at most 524,288
// bytes each written with data type 25 and followed by blockCommand (length, index), 129/1 unless a
// write failed, disconnect.
UploadResult Upload(CQorvaViaDev& device, long blockCommand, const std::vector<std::uint8_t>& payload,
                    const Timeouts& timeouts = Timeouts(), HWND window = nullptr);

std::vector<std::uint8_t> Pattern(std::size_t length, std::uint32_t seed);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path, bool* exists = nullptr);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string ReadFileText(const std::string& path);

}  // namespace linktest
