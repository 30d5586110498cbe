// filter_text.cpp: turns a newline-separated string into a NUL-separated filter list.
#include "ui/filter_text.h"

#include <cstring>

namespace pictavo {

void LoadFilterText(Window& window, char* buffer, int number) {
  char text[kFilterTextCapacity] = {};
  window.LoadText(number, text, kFilterTextCapacity);
  std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') text[i] = '\0';
  }
  std::memcpy(buffer, text, length);
}

}  // namespace pictavo
