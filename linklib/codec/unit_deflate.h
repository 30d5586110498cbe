// unit_deflate.h: deflating one check unit when that pays, and inflating it back within its known size.
#pragma once
#include <cstdint>
#include <vector>

namespace qorva {

// Raw deflate (no zlib header or trailer: the unit's CRC-32 already checks it). A unit is sent deflated
// only when that saves at least a sixteenth of it; smaller gains do not pay for the terminal's work.
// Gives the deflated size (bytes in out), or 0 when the unit should go as it is.
std::uint32_t DeflateUnit(const std::uint8_t* data, std::uint32_t length, std::vector<std::uint8_t>& out);

// Inflates stored bytes into exactly length bytes at out. Gives 1 only when the stream ends cleanly with
// exactly that many bytes and no input left over; never writes past out + length, whatever the input.
int InflateUnit(const std::uint8_t* stored, std::uint32_t storedLength, std::uint8_t* out, std::uint32_t length);

}  // namespace qorva
