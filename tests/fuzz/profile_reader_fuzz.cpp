// profile_reader_fuzz.cpp: any bytes as a settings file; reading never leaves the text, and a write
// makes the key read back as written while every other key reads as before.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/profile_text.h"

using namespace pictavo;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Names that differ only in letter case or blanks stand for the same section or key.
const char* const kNames[] = {"TYPE", " type ", "", "ROOTPATH", "Link", "k"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

std::string Canonical(const char* name) {
  std::string text(name);
  std::size_t begin = text.find_first_not_of(" "), end = text.find_last_not_of(" ");
  text = begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "\x01missing" when the key is absent, else its value.
std::string Value(const char* text, std::size_t length, const char* section, const char* key) {
  const char* value = nullptr;
  std::size_t valueLength = 0;
  if (!FindProfileValue(text, length, section, key, &value, &valueLength)) return "\x01missing";
  Require(value >= text && value + valueLength <= text + length);
  return std::string(value, valueLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const char* section = kNames[data[0] % kNameCount];
  const char* key = kNames[data[1] % kNameCount];
  const char* otherSection = kNames[data[2] % kNameCount];
  const char* otherKey = kNames[data[3] % kNameCount];
  const char* text = reinterpret_cast<const char*>(data + 4);
  const std::size_t length = size - 4;

  const std::string before = Value(text, length, otherSection, otherKey);
  ByteBuffer edited;
  Require(SetProfileValue(text, length, section, key, "C:\\new value", edited) == 1);
  const char* after = reinterpret_cast<const char*>(edited.data());
  Require(Value(after, edited.size(), section, key) == "C:\\new value");
  const bool sameKey = Canonical(section) == Canonical(otherSection) && Canonical(key) == Canonical(otherKey);
  if (!sameKey) Require(Value(after, edited.size(), otherSection, otherKey) == before);
  return 0;
}
