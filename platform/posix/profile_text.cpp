// profile_text.cpp: one line classifier shared by the reader and the editor, so both see the same keys.
#include "platform/posix/profile_text.h"

#include <cstring>

namespace pictavo {

namespace {

enum class LineKind { Blank, Section, Key, Other };

struct ProfileLine {
  std::size_t start = 0;       // first byte of the line
  std::size_t contentEnd = 0;  // before the line's "\r\n" or "\n"
  std::size_t next = 0;        // first byte of the following line
  bool hasLineEnd = false;     // false only for a last line that stops at the end of the text
  LineKind kind = LineKind::Blank;
  std::size_t nameBegin = 0, nameEnd = 0;    // section or key name, blanks trimmed
  std::size_t valueBegin = 0, valueEnd = 0;  // value of a key line, blanks trimmed
};

// As Windows reads the file: white space and the old end-of-file mark (Ctrl-Z) are blanks.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void Trim(const char* text, std::size_t& begin, std::size_t& end) {
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
}

// Names given by the caller count without the blanks around them, as the file's own names do.
bool SameName(const char* text, std::size_t begin, std::size_t end, const char* name) {
  std::size_t nameBegin = 0;
  std::size_t nameEnd = std::strlen(name);
  Trim(name, nameBegin, nameEnd);
  if (end - begin != nameEnd - nameBegin) return false;
  for (std::size_t i = 0; i < end - begin; ++i) {
    if (Lower(text[begin + i]) != Lower(name[nameBegin + i])) return false;
  }
  return true;
}

// Reads the line that starts at `at`; gives false at the end of the text. "\r\n", "\n" and a lone
// "\r" each end a line.
bool NextLine(const char* text, std::size_t length, std::size_t at, ProfileLine& line) {
  if (at >= length) return false;
  line = ProfileLine();
  line.start = at;
  std::size_t end = at;
  while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
  line.contentEnd = end;
  line.hasLineEnd = end < length;
  line.next = end;
  if (end < length) line.next = (text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') ? end + 2 : end + 1;

  std::size_t begin = at;
  std::size_t stop = line.contentEnd;
  Trim(text, begin, stop);
  if (begin == stop) return true;
  if (text[begin] == '[') {
    // The name runs to the line's last ']'; without one the line names no section and is passed over.
    std::size_t close = stop;
    while (close > begin && text[close - 1] != ']') --close;
    if (close == begin) {
      line.kind = LineKind::Other;
      return true;
    }
    line.kind = LineKind::Section;
    line.nameBegin = begin + 1;
    line.nameEnd = close - 1;
    Trim(text, line.nameBegin, line.nameEnd);
    return true;
  }
  const void* equals = std::memchr(text + begin, '=', stop - begin);
  if (equals == nullptr) {
    line.kind = LineKind::Other;  // a line without '=' holds no value, whatever it says
    return true;
  }
  line.kind = LineKind::Key;
  line.nameBegin = begin;
  line.nameEnd = static_cast<std::size_t>(static_cast<const char*>(equals) - text);
  line.valueBegin = line.nameEnd + 1;
  line.valueEnd = stop;
  Trim(text, line.nameBegin, line.nameEnd);
  Trim(text, line.valueBegin, line.valueEnd);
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
  // Keys above the first header belong to the section named "".
  bool inSection = SameName("", 0, 0, section);
  place.sectionFound = inSection;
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

// A name as it is written into a new line: without the blanks around it.
void TrimmedName(const char* name, const char** begin, std::size_t* length) {
  std::size_t first = 0;
  std::size_t end = std::strlen(name);
  Trim(name, first, end);
  *begin = name + first;
  *length = end - first;
}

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
  const char* sectionName;
  const char* keyName;
  std::size_t sectionLength, keyLength;
  TrimmedName(section, &sectionName, &sectionLength);
  TrimmedName(key, &keyName, &keyLength);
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
    put(keyName, keyLength);
    put("=", 1);
    put(value, valueLength);
    put("\r\n", 2);
    put(text + place.insertAt, length - place.insertAt);
  } else {
    put(text, length);
    if (length != 0 && text[length - 1] != '\n' && text[length - 1] != '\r') put("\r\n", 2);
    put("[", 1);
    put(sectionName, sectionLength);
    put("]\r\n", 3);
    put(keyName, keyLength);
    put("=", 1);
    put(value, valueLength);
    put("\r\n", 2);
  }
  result.Shrink(n);
  out = static_cast<ByteBuffer&&>(result);
  return 1;
}

}  // namespace pictavo
