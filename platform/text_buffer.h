// text_buffer.h: fixed-capacity 8-bit text that refuses what does not fit, never cuts or overruns.
#pragma once
#include <cstddef>
#include <cstring>

namespace pictavo {

// Capacity counts the terminating NUL, as the path buffers of the tool do (256 or 260).
template <std::size_t Capacity>
class TextBuffer {
  static_assert(Capacity > 0, "a text buffer holds at least its NUL");

 public:
  TextBuffer() { Clear(); }

  static constexpr std::size_t capacity() { return Capacity; }
  static constexpr std::size_t max_length() { return Capacity - 1; }

  void Clear() { std::memset(text_, 0, Capacity); }

  // Gives 1 and holds text when it fits; gives 0 and keeps the old text when it does not.
  int Assign(const char* text) {
    if (text == nullptr) text = "";
    std::size_t length = std::strlen(text);
    if (length > max_length()) return 0;
    std::memmove(text_, text, length + 1);
    return 1;
  }

  // Keeps the first max_length() characters: only for values read from the settings file,
  // whose platform reader cuts at the buffer's capacity by rule.
  void AssignCut(const char* text) {
    if (text == nullptr) text = "";
    std::size_t length = ::strnlen(text, max_length());
    std::memmove(text_, text, length);
    text_[length] = '\0';
  }

  const char* c_str() const { return text_; }
  bool empty() const { return text_[0] == '\0'; }
  std::size_t length() const { return std::strlen(text_); }

 private:
  char text_[Capacity];
};

using PathText = TextBuffer<256>;     // rootPath, screenRootPath, userImagePath, screenPath, startBmpPath
using LongPathText = TextBuffer<260>; // loadFilePath, settingsFileName, chooser results

}  // namespace pictavo
