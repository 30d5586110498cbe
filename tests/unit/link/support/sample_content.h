// sample_content.h: block contents that deflate well or not at all: a bitmap padded with 0xFF, text-like
// lines and random bytes.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace linktest {

// kind: "padded bitmap" (a 24-bit bitmap of 200 x 100 pixels, then 0xFF to the end), "text" or "random".
inline std::vector<std::uint8_t> SampleContent(const std::string& kind, std::size_t length, std::uint32_t seed) {
  std::vector<std::uint8_t> block(length, 0xFF);
  std::mt19937 rng(seed);
  if (kind == "random") {
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
  } else if (kind == "padded bitmap") {
    const std::uint32_t width = 200, height = 100, pixels = width * height * 3, size = 54 + pixels;
    const std::uint8_t header[54] = {'B', 'M', static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                     static_cast<std::uint8_t>(size >> 16), 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                     static_cast<std::uint8_t>(width), 0, 0, 0, static_cast<std::uint8_t>(height), 0, 0, 0,
                                     1, 0, 24, 0};
    for (std::size_t i = 0; i < 54 && i < length; ++i) block[i] = header[i];
    for (std::uint32_t i = 0; i < pixels && 54 + i < length; ++i) {
      block[54 + i] = static_cast<std::uint8_t>((i / 3) % width + (i % 3) * 40 + (i / (3 * width)));
    }
  } else {
    static const char* const kWords[] = {"terminal ", "update ", "block ", "image ", "screen ", "42 ", "\n"};
    for (std::size_t at = 0; at < length;) {
      for (const char* w = kWords[rng() % 7]; *w != 0 && at < length; ++w) block[at++] = static_cast<std::uint8_t>(*w);
    }
  }
  return block;
}

}  // namespace linktest
