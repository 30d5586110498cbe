// unit_deflate.cpp: per-unit deflate and bounded inflate with zlib.
#include "unit_deflate.h"

#include <cstring>

#include <zlib.h>

namespace qorva {

std::uint32_t DeflateUnit(const std::uint8_t* data, std::uint32_t length, std::vector<std::uint8_t>& out) {
  // The deflated size must stay below the unit's length minus a sixteenth. For example, 4096 bytes
  // give a limit of 3840.
  const std::uint32_t limit = length - length / 16;  // must come out below this
  if (length < 64 || limit == 0) return 0;
  z_stream z;
  std::memset(&z, 0, sizeof z);
  // A window size of -15 selects raw deflate, with no zlib header or trailer.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  out.resize(limit);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = length;
  z.next_out = out.data();
  // Room for only limit-1 bytes means an output that does not fit never reaches Z_STREAM_END, so
  // the call gives 0.
  z.avail_out = limit - 1;
  const int rc = deflate(&z, Z_FINISH);
  const std::uint32_t produced = static_cast<std::uint32_t>(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END && produced < limit ? produced : 0;
}

int InflateUnit(const std::uint8_t* stored, std::uint32_t storedLength, std::uint8_t* out, std::uint32_t length) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -15) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(stored);
  z.avail_in = storedLength;
  z.next_out = out;
  z.avail_out = length;
  const int rc = inflate(&z, Z_FINISH);
  // The inflate fails on trailing input or on fewer bytes than length.
  const bool whole = rc == Z_STREAM_END && z.total_out == length && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? 1 : 0;
}

}  // namespace qorva
