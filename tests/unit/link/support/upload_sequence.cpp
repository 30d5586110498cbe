// upload_sequence.cpp: the upload sequence as the tool makes it, a data pattern, whole-file reads and writes.
#include "upload_sequence.h"

#include <fstream>
#include <iterator>

namespace linktest {

// Each call's result goes into r as soon as it returns, so a test can see exactly where the
// sequence stopped. If the open does not return 1, only the disconnect follows, and it is given
// link 0.
UploadResult Upload(CQorvaViaDev& device, long blockCommand, const std::vector<std::uint8_t>& payload,
                    const Timeouts& timeouts, HWND window) {
  UploadResult r;
  unsigned short status = 0;
  unsigned long value = 0;
  // The link number returned here is passed to every later call, including the disconnect.
  r.link = device.Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  r.open = device.Qorva_OpenCommPort(r.link);
  if (r.open == 1) {
    r.disable = device.Qv_SendCommandToQorva(r.link, 129, 0, &status, &value, timeouts.enableMs);
    if (r.disable == 1) {
      // The writes read from this local copy rather than from the caller's payload.
      std::vector<std::uint8_t> copy = payload;
      long remaining = static_cast<long>(copy.size());
      long offset = 0;
      unsigned long index = 0;
      bool failed = false;
      while (remaining > 0) {
        // Example: 1,200,000 bytes give blocks of 524,288, 524,288 and 151,424. An empty payload
        // skips the loop, so there are no writes, but 129/1 is still sent.
        const long block = remaining >= 524288 ? 524288 : remaining;
        // The result is recorded before it is checked, so on a failure the last entry of writes is
        // the failing one and no block command follows it.
        long written = device.Qv_WriteDataToQorva(r.link, 25, copy.data() + offset, static_cast<unsigned long>(block), 0,
                                                  &status, nullptr, timeouts.writeMs, window);
        r.writes.push_back(written);
        if (written != 1) {
          failed = true;
          break;
        }
        // The block index is passed by address and counts up from 0 after each block command.
        r.blockCommands.push_back(device.Qv_SendCommandToQorva(r.link, blockCommand, static_cast<unsigned long>(block),
                                                               &status, &index, timeouts.blockCommandMs));
        ++index;
        remaining -= block;
        offset += block;
      }
      if (!failed) {
        r.enableSent = true;
        // The earlier 129/0 call may have written through &value, so it is reset so that 129/1
        // starts from 0 as 129/0 did.
        value = 0;
        r.enable = device.Qv_SendCommandToQorva(r.link, 129, 1, &status, &value, timeouts.enableMs);
      }
    }
  }
  // The disconnect is always made, with the real link only when the open succeeded.
  device.Qv_DisConnect(r.open == 1 ? r.link : 0);
  return r;
}

// The state is an xorshift32 seeded from seed * 2654435761 + 12345, so seed 0 starts at 12345
// rather than at a zero state. Each byte takes bits 7 to 14. The same seed always gives the same
// bytes, and a shorter length gives a prefix of a longer one.
std::vector<std::uint8_t> Pattern(std::size_t length, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(length);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 7);
  }
  return bytes;
}

// A missing file gives an empty vector and sets *exists to false. An existing empty file also
// gives an empty vector, but with *exists true.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  if (exists != nullptr) *exists = static_cast<bool>(in);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Any existing file is truncated first, and open or write failures are not reported.
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace linktest
