// profile_text.h: reading and editing the text of a private-profile (INI) file in memory.
#pragma once
#include <cstddef>

#include "platform/byte_buffer.h"

namespace pictavo {

// Finds key in section (names compared ignoring ASCII letter case; the first matching section and the
// first matching key in it count). Gives 1 and the value, blanks around it and one pair of enclosing
// quotes removed, as a span of text; 0 when section or key is missing.
int FindProfileValue(const char* text, std::size_t length, const char* section, const char* key,
                     const char** value, std::size_t* valueLength);

// Builds in out (out.size() is the new length) the text with key=value set in section: an existing key
// line is replaced in place (key spelling and line end kept), a new key goes after the last line of its
// section, a new section goes at the end; every other byte is kept. New lines end in CR LF. Gives 0
// when memory runs out or a name or the value holds a line break.
int SetProfileValue(const char* text, std::size_t length, const char* section, const char* key,
                    const char* value, ByteBuffer& out);

}  // namespace pictavo
