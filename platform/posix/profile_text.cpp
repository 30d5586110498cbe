// profile_text.cpp: one line classifier shared by the reader and the editor, so both see the same keys.
#include "platform/posix/profile_text.h"

#include <cstring>

namespace pictavo {

namespace {

enum class LineKind { Blank, Section, Key, Comment };

struct ProfileLine {
  std::size_t start = 0;       // first byte of the line
  std::size_t contentEnd = 0;  // before the line's "\r\n" or "\n"
  std::size_t next = 0;        // first byte of the following line
  bool hasLineEnd = false;     // false only for a last line that stops at the end of the text
  LineKind kind = LineKind::Blank;
  std::size_t nameBegin = 0, nameEnd = 0;    // section or key name, blanks trimmed
  std::size_t valueBegin = 0, valueEnd = 0;  // value of a key line, blanks trimmed
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void Trim(const char* text, std::size_t& begin, std::size_t& end) {
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
}

bool SameName(const char* text, std::size_t begin, std::size_t end, const char* name) {
  std::size_t length = std::strlen(name);
  if (end - begin != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (Lower(text[begin + i]) != Lower(name[i])) return false;
  }
  return true;
}

// Reads the line that starts at `at`; gives false at the end of the text.
bool NextLine(const char* text, std::size_t length, std::size_t at, ProfileLine& line) {
  if (at >= length) return false;
  line = ProfileLine();
  line.start = at;
  const void* newline = std::memchr(text + at, '\n', length - at);
  std::size_t end = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text) : length;
  line.next = newline ? end + 1 : length;
  line.hasLineEnd = newline != nullptr;
  line.contentEnd = (end > at && text[end - 1] == '\r') ? end - 1 : end;

  std::size_t begin = at;
  std::size_t stop = line.contentEnd;
  Trim(text, begin, stop);
  if (begin == stop) return true;
  if (text[begin] == ';') {
    line.kind = LineKind::Comment;
  } else if (text[begin] == '[') {
    // A header without its closing bracket still names a section, up to the end of the line.
    line.kind = LineKind::Section;
    line.nameBegin = begin + 1;
    const void* close = std::memchr(text + line.nameBegin, ']', stop - line.nameBegin);
    line.nameEnd = close ? static_cast<std::size_t>(static_cast<const char*>(close) - text) : stop;
    Trim(text, line.nameBegin, line.nameEnd);
  } else {
    // A line without '=' is a key with an empty value, as Windows reads it.
    line.kind = LineKind::Key;
    line.nameBegin = begin;
    const void* equals = std::memchr(text + begin, '=', stop - begin);
    line.nameEnd = equals ? static_cast<std::size_t>(static_cast<const char*>(equals) - text) : stop;
    line.valueBegin = equals ? line.nameEnd + 1 : stop;
    line.valueEnd = stop;
    Trim(text, line.nameBegin, line.nameEnd);
    Trim(text, line.valueBegin, line.valueEnd);
  }
  return true;
}

// Where a key lives: the section's header line (found or not) and the key's line (found or not).
struct KeyPlace {
  bool sectionFound = false;
  bool keyFound = false;
  ProfileLine keyLine;
  std::size_t insertAt = 0;        // after the section's last non-blank line
  bool insertNeedsLineEnd = false;  // that line is the file's last and has no line end
};

KeyPlace Locate(const char* text, std::size_t length, const char* section, const char* key) {
  KeyPlace place;
  ProfileLine line;
  bool inSection = false;
  for (std::size_t at = 0; NextLine(text, length, at, line); at = line.next) {
    if (line.kind == LineKind::Section) {
      if (inSection) break;  // the section ended; later sections of the same name do not count
      if (SameName(text, line.nameBegin, line.nameEnd, section)) {
        inSection = place.sectionFound = true;
        place.insertAt = line.next;
        place.insertNeedsLineEnd = !line.hasLineEnd;
      }
      continue;
    }
    if (!inSection || line.kind == LineKind::Blank) continue;
    place.insertAt = line.next;
    place.insertNeedsLineEnd = !line.hasLineEnd;
    if (line.kind == LineKind::Key && SameName(text, line.nameBegin, line.nameEnd, key)) {
      place.keyFound = true;
      place.keyLine = line;
      break;
    }
  }
  return place;
}

bool HoldsLineBreak(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

int FindProfileValue(const char* text, std::size_t length, const char* section, const char* key,
                     const char** value, std::size_t* valueLength) {
  if (section == nullptr || key == nullptr || (text == nullptr && length != 0)) return 0;
  KeyPlace place = Locate(text, length, section, key);
  if (!place.keyFound) return 0;
  std::size_t begin = place.keyLine.valueBegin;
  std::size_t end = place.keyLine.valueEnd;
  if (end - begin >= 2 && (text[begin] == '"' || text[begin] == '\'') && text[end - 1] == text[begin]) {
    ++begin;
    --end;
  }
  *value = text + begin;
  *valueLength = end - begin;
  return 1;
}

int SetProfileValue(const char* text, std::size_t length, const char* section, const char* key,
                    const char* value, ByteBuffer& out) {
  if (section == nullptr || key == nullptr || value == nullptr || (text == nullptr && length != 0)) {
    return 0;
  }
  if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value)) return 0;
  std::size_t sectionLength = std::strlen(section);
  std::size_t keyLength = std::strlen(key);
  std::size_t valueLength = std::strlen(value);
  ByteBuffer result = ByteBuffer::FilledWithFF(length + sectionLength + keyLength + valueLength + 16);
  if (!result.ok()) return 0;

  char* o = reinterpret_cast<char*>(result.data());
  std::size_t n = 0;
  auto put = [&](const char* s, std::size_t count) {
    if (count != 0) std::memcpy(o + n, s, count);
    n += count;
  };

  KeyPlace place = Locate(text, length, section, key);
  if (place.keyFound) {
    // Keep the key as it is spelt in the file, and the line's own end.
    put(text, place.keyLine.nameEnd);
    put("=", 1);
    put(value, valueLength);
    put(text + place.keyLine.contentEnd, length - place.keyLine.contentEnd);
  } else if (place.sectionFound) {
    put(text, place.insertAt);
    if (place.insertNeedsLineEnd) put("\r\n", 2);
    put(key, keyLength);
    put("=", 1);
    put(value, valueLength);
    put("\r\n", 2);
    put(text + place.insertAt, length - place.insertAt);
  } else {
    put(text, length);
    if (length != 0 && text[length - 1] != '\n') put("\r\n", 2);
    put("[", 1);
    put(section, sectionLength);
    put("]\r\n", 3);
    put(key, keyLength);
    put("=", 1);
    put(value, valueLength);
    put("\r\n", 2);
  }
  result.Shrink(n);
  out = static_cast<ByteBuffer&&>(result);
  return 1;
}

}  // namespace pictavo
