// fuzz_input.h: what every fuzz target shares: a failed invariant aborts, and the fuzz bytes read as a
// sequence of choices (numbers, byte strings, chunk sizes) that never runs past the input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzz {

// An invariant broke: say which, then abort so libFuzzer keeps the input.
#define FUZZ_REQUIRE(condition)                                                                  \
  do {                                                                                           \
    if (!(condition)) {                                                                          \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition);    \
      std::abort();                                                                              \
    }                                                                                            \
  } while (0)

// Reads choices from the front of the input; once it is used up every choice is 0 (or empty), so a
// short input is simply a plain scenario.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::size_t left() const { return size_ - at_; }

  std::uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | static_cast<std::uint32_t>(U16()) << 16; }
  bool Bit() { return (U8() & 1) != 0; }

  // A number in 0..limit-1 (limit > 0).
  std::uint32_t Below(std::uint32_t limit) { return (limit <= 256 ? U8() : U32()) % limit; }

  // Up to n bytes (fewer when the input runs out).
  std::vector<std::uint8_t> Bytes(std::size_t n) {
    const std::size_t take = n < left() ? n : left();
    std::vector<std::uint8_t> bytes(data_ + at_, data_ + at_ + take);
    at_ += take;
    return bytes;
  }

  // Everything not yet read.
  std::vector<std::uint8_t> Rest() { return Bytes(left()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Hands a byte stream to feed in chunks whose sizes come from choices, as a line or socket splits it:
// single bytes, a few bytes, or larger runs; the rest at once when the choices run out.
// feed(const uint8_t*, size_t) is called for each chunk.
template <typename Feed>
void FeedInChunks(const std::vector<std::uint8_t>& stream, FuzzInput& choices, Feed feed) {
  std::size_t at = 0;
  while (at < stream.size()) {
    const std::uint8_t pick = choices.U8();
    std::size_t chunk = choices.empty() ? stream.size() - at : pick < 64 ? 1 + pick % 4 : pick < 192 ? 1 + pick : stream.size() - at;
    if (chunk > stream.size() - at) chunk = stream.size() - at;
    feed(stream.data() + at, chunk);
    at += chunk;
  }
}

}  // namespace fuzz
