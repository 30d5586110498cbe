// resources.cpp: resources of the headless build: a token stands for the icon.
#include "platform/resources.h"

namespace pictavo {

IconHandle LoadAppIcon(int id) {
  static int icons[1024];
  return &icons[static_cast<unsigned>(id) % 1024];
}

}  // namespace pictavo
