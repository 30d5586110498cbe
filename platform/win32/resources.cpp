// resources.cpp: resources of the program file.
#include <windows.h>

#include "platform/resources.h"

namespace pictavo {

IconHandle LoadAppIcon(int id) { return LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id)); }

}  // namespace pictavo
