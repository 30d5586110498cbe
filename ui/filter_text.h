// filter_text.h: a file chooser's filter list built from a string of the program's string table.
#pragma once
#include "platform/window.h"

namespace pictavo {

constexpr int kFilterTextCapacity = 1024;

// buffer holds kFilterTextCapacity characters and has been cleared by the caller. The string's
// newlines become NULs, so "title\npattern\n..." gives the pairs and, with the cleared tail, the final NUL.
void LoadFilterText(Window& window, char* buffer, int number);

}  // namespace pictavo
