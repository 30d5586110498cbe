// picture_fixtures.cpp: the encoder side of libjpeg, and hand-built bitmaps and packages.
#include "picture_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#if PICTAVO_TEST_JPEG
#include <jpeglib.h>
#endif

namespace pictavo::test {

namespace {

// Writes the count lowest bytes of value, least significant first, into bytes already sized to
// hold them; 0x00012345 with count 4 gives 45 23 01 00.
void PutLittle(Bytes& bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Grows the vector by four bytes first, so PutLittle writes inside it.
void AppendLittle(Bytes& bytes, std::uint32_t value) {
  bytes.resize(bytes.size() + 4);
  PutLittle(bytes, bytes.size() - 4, value, 4);
}

}  // namespace

#if PICTAVO_TEST_JPEG

bool RealJpegs() { return true; }

namespace {

// scans: nullptr for libjpeg's own choice (progressive adds its simple progression).
Bytes Encode(int width, int height, bool progressive, const std::vector<jpeg_scan_info>* scans) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // err must be set before jpeg_create_compress, because libjpeg reports errors through it from
  // then on.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long outLength = 0;
  // libjpeg allocates the output buffer itself and sets out and outLength; the bytes are copied
  // below and the buffer released with std::free.
  jpeg_mem_dest(&info, &out, &outLength);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so that field must be set before this call.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  if (scans != nullptr) {
    // A given scan list replaces any progression set above; the vector stays alive until
    // jpeg_finish_compress because the caller owns it for the whole call.
    info.scan_info = scans->data();
    info.num_scans = static_cast<int>(scans->size());
  }
  jpeg_start_compress(&info, TRUE);
  // An RGB gradient row: red rises across, green rises down, and blue follows the diagonal,
  // wrapping at 256; max(1, …) avoids dividing by zero for one-pixel sizes.
  std::vector<JSAMPLE> line(static_cast<std::size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) {
      line[x * 3] = static_cast<JSAMPLE>(x * 255 / std::max(1, width - 1));
      line[x * 3 + 1] = static_cast<JSAMPLE>(info.next_scanline * 255 / std::max(1, height - 1));
      line[x * 3 + 2] = static_cast<JSAMPLE>((x + info.next_scanline) % 256);
    }
    JSAMPROW row = line.data();
    // One scanline per call; the loop ends when next_scanline reaches the height.
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  Bytes bytes(out, out + outLength);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

}  // namespace

Bytes MakeJpeg(int width, int height, bool progressive) { return Encode(width, height, progressive, nullptr); }

Bytes MakeManyScanJpeg() {
  std::vector<jpeg_scan_info> scans;
  // The first scan carries the DC of all three components (Ss = Se = 0); then each AC coefficient
  // 1..63 of each component gets its own scan, 1 + 3 × 63 = 190 scans.
  scans.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int component = 0; component < 3; ++component) {
    for (int coefficient = 1; coefficient < 64; ++coefficient) {
      scans.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, coefficient, coefficient, 0, 0});
    }
  }
  return Encode(16, 16, true, &scans);
}

#else

bool RealJpegs() { return false; }

// Empty; the cases that use it run only when RealJpegs().
Bytes MakeManyScanJpeg() { return Bytes(); }

// SOI, an APP0 segment holding the size, filler that never holds 0xFF, EOI.
Bytes MakeJpeg(int width, int height, bool progressive) {
  // SOI, then an APP0 segment whose length 8 counts its own two length bytes, width and height
  // big-endian, a byte of 2 for progressive or 0 for baseline, and a zero.
  Bytes bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x08, static_cast<std::uint8_t>(width >> 8),
                 static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(height >> 8),
                 static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(progressive ? 2 : 0), 0};
  // The filler length follows width × height, so 32×24 gives 968 bytes and 40×24 gives 1,160, and
  // pictures of different sizes differ in length.
  Bytes filler = Pattern(static_cast<std::size_t>(width * height) % 4000 + 200, 3);
  bytes.insert(bytes.end(), filler.begin(), filler.end());
  bytes.push_back(0xFF);
  bytes.push_back(0xD9);
  return bytes;
}

#endif

Bytes MakeBitmap(int width, int height, int bits) {
  // Rows round up to whole 4-byte words: width 100 at 24 bits gives 300 bytes, and width 3 at 8
  // bits gives 4.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * bits + 31) / 32 * 4;
  // Only 8-bit bitmaps get a palette, 256 entries of 4 bytes, which stays zero.
  const std::uint32_t palette = bits == 8 ? 256 * 4 : 0;
  const std::uint32_t offset = 14 + 40 + palette;
  Bytes bytes(offset, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  // File size goes at offset 2 and pixel offset at 10, then info header size, width, height,
  // planes and bit count; compression and the remaining fields stay zero, and the positive height
  // means bottom-up rows.
  PutLittle(bytes, 2, offset + rowBytes * static_cast<std::uint32_t>(height), 4);
  PutLittle(bytes, 10, offset, 4);
  PutLittle(bytes, 14, 40, 4);
  PutLittle(bytes, 18, static_cast<std::uint32_t>(width), 4);
  PutLittle(bytes, 22, static_cast<std::uint32_t>(height), 4);
  PutLittle(bytes, 26, 1, 2);
  PutLittle(bytes, 28, static_cast<std::uint32_t>(bits), 2);
  Bytes pixels = Pattern(rowBytes * static_cast<std::size_t>(height), 5);
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

Bytes MakePackage(const Bytes& user, const Bytes& start, const Bytes& screens) {
  Bytes bytes;
  // Three 32-bit little-endian lengths, in the order user, start, screens, form the 12-byte
  // header; the payloads follow in the same order with nothing between them.
  AppendLittle(bytes, static_cast<std::uint32_t>(user.size()));
  AppendLittle(bytes, static_cast<std::uint32_t>(start.size()));
  AppendLittle(bytes, static_cast<std::uint32_t>(screens.size()));
  for (const Bytes* part : {&user, &start, &screens}) bytes.insert(bytes.end(), part->begin(), part->end());
  return bytes;
}

Bytes MakeScreenBlock(const std::vector<Bytes>& pictures) {
  constexpr std::size_t kSlot = 51200;
  // Every byte a picture leaves unused stays 0xFF; picture i starts at i × 51,200.
  Bytes block(pictures.size() * kSlot, 0xFF);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    std::copy(pictures[i].begin(), pictures[i].end(), block.begin() + static_cast<std::ptrdiff_t>(i * kSlot));
  }
  return block;
}

}  // namespace pictavo::test
