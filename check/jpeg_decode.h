// jpeg_decode.h: a full decode of one JPEG picture in memory, where the build has a JPEG decoder.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pictavo::check {

struct JpegDecode {
  enum Outcome {
    Unavailable,  // this build has no JPEG decoder
    Decoded,      // every line decoded; warnings may still have been raised
    Failed,       // the decoder gave up: message says why
    NotDecoded,   // the header was read, but the picture is too large or has too many scans to
                  // decode here: message says which
  };
  Outcome outcome = Unavailable;
  std::int32_t width = 0;   // from the header, when it could be read
  std::int32_t height = 0;
  bool headerRead = false;
  bool progressive = false;
  int warnings = 0;         // corrupt-data warnings raised while decoding
  char message[200] = {};   // the decoder's text of the error or of the first warning, or why not decoded
};

// Whether this build decodes at all (DecodeJpeg then never gives Unavailable).
bool JpegDecodingAvailable();

// Decodes bytes in full, discarding the pixels. Never throws, never ends the program, whatever the bytes.
void DecodeJpeg(const std::uint8_t* bytes, std::size_t length, JpegDecode& result);

// Pictures larger than this many pixels are not decoded: a 51,200-byte slot can claim 65,500 × 65,500.
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 23;

}  // namespace pictavo::check
