// jpeg_decode_unavailable.cpp: builds without libjpeg check the markers of each screen only.
#include "check/jpeg_decode.h"

namespace pictavo::check {

bool JpegDecodingAvailable() { return false; }

void DecodeJpeg(const std::uint8_t*, std::size_t, JpegDecode& result) { result = JpegDecode(); }

}  // namespace pictavo::check
