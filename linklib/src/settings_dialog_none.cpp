// settings_dialog_none.cpp: without a window system there is no dialog to show.
#include "settings_dialog.h"

namespace qorva {

long ShowSettingsDialog(const char*) { return 0; }

}  // namespace qorva
