// content_store_fuzz.cpp: the reference terminal taking up an output folder left by an earlier run:
// manifest and payload files made from the fuzz bytes. Opening leaves the payloads as they were,
// describes each truly (length, CRC-32), keeps the update history in order and numbers the next update
// after it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content_store.h"
#include "crc32.h"
#include "fuzz_input.h"
#include "scratch_dir.h"

using fuzz::FuzzInput;

namespace {

const char* const kPayloadFiles[] = {"user-image.bin", "start-image.bin", "screen-set.bin"};

std::vector<std::string> Lines(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::uint8_t b : bytes) {
    if (b == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(b));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> History(const std::vector<std::string>& lines) {
  std::vector<std::string> history;
  for (const std::string& line : lines) {
    if (line.rfind("update ", 0) == 0) history.push_back(line);
  }
  return history;
}

// A payload file from the fuzz bytes: absent, any bytes, or filled with 0xFF after starts made from the
// fuzz bytes (a bitmap header, JPEG slots).
bool MakePayload(FuzzInput& in, int payload, std::vector<std::uint8_t>& bytes) {
  const std::uint8_t pick = in.U8();
  if (pick % 4 == 0) return false;
  if (pick % 16 != 15) {
    bytes = in.Bytes(in.U16() % 4096u);
    return true;
  }
  // Screen sets come in 51,200-byte slots; they are large, so fewer of them keeps the runs fast. (A start
  // image's bitmap is judged by its own header, whatever the file's size.)
  const std::size_t size = payload == 2 ? 51200u * (1 + pick / 16 % 2u) : 1 + in.U16() % 8192u;
  bytes.assign(size, 0xFF);
  for (std::size_t at = 0; at < size; at += 51200) {
    const std::vector<std::uint8_t> start = in.Bytes(in.U8());
    std::copy(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(std::min(start.size(), size - at)),
              bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  fuzz::EmptyScratchDir();
  std::vector<std::uint8_t> payloads[3];
  bool present[3];
  for (int p = 0; p < 3; ++p) {
    present[p] = MakePayload(in, p, payloads[p]);
    if (present[p]) fuzz::WriteScratchFile(kPayloadFiles[p], payloads[p]);
  }
  const std::vector<std::uint8_t> oldManifest = in.Rest();
  fuzz::WriteScratchFile("manifest.txt", oldManifest);

  terminal::ContentStore store;
  std::string why;
  FUZZ_REQUIRE(store.Open(fuzz::ScratchDir(), why) == 1);

  std::vector<std::uint8_t> bytes;
  for (int p = 0; p < 3; ++p) {
    FUZZ_REQUIRE(fuzz::ReadScratchFile(kPayloadFiles[p], bytes) == present[p]);
    if (present[p]) FUZZ_REQUIRE(bytes == payloads[p]);
  }
  FUZZ_REQUIRE(fuzz::ReadScratchFile("manifest.txt", bytes));
  const std::vector<std::string> lines = Lines(bytes);
  for (int p = 0; p < 3; ++p) {
    char expected[96];
    if (present[p]) {
      std::snprintf(expected, sizeof expected, "%s: %zu bytes, crc32 %08x", kPayloadFiles[p], payloads[p].size(),
                    static_cast<unsigned>(qorva::Crc32(payloads[p].data(), payloads[p].size())));
    } else {
      std::snprintf(expected, sizeof expected, "%s: none", kPayloadFiles[p]);
    }
    FUZZ_REQUIRE(lines.size() > static_cast<std::size_t>(p + 1) && lines[p + 1].rfind(expected, 0) == 0);
  }
  // The history taken up is the old one, or its latest lines where the store keeps fewer.
  const std::vector<std::string> history = History(Lines(oldManifest));
  const std::vector<std::string> kept = History(lines);
  FUZZ_REQUIRE(kept.size() <= history.size() &&
               std::equal(kept.begin(), kept.end(), history.end() - static_cast<std::ptrdiff_t>(kept.size())));

  // The next update follows the highest number taken up, so numbers never repeat after a trim.
  int highest = 0;
  for (const std::string& line : history) highest = std::max(highest, std::atoi(line.c_str() + 7));
  const int number = store.RecordUpdate("empty, nothing committed");
  FUZZ_REQUIRE(number == highest + 1);
  FUZZ_REQUIRE(fuzz::ReadScratchFile("manifest.txt", bytes));
  const std::vector<std::string> after = History(Lines(bytes));
  FUZZ_REQUIRE(!after.empty() && after.size() <= kept.size() + 1 &&
               after.back() == "update " + std::to_string(number) + ": empty, nothing committed");
  return 0;
}
