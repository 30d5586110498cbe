// resources.h: resources of the running program that exist before any window does.
#pragma once
#include "platform/window.h"

namespace pictavo {

IconHandle LoadAppIcon(int id);

}  // namespace pictavo
