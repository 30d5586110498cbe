// settings_dialog.h: the library's own link settings dialog (Windows only; elsewhere there is none).
#pragma once

namespace qorva {

// Shows the dialog filled from the settings file and stores the operator's choice on OK.
// Gives 1 stored, 2 cancelled, 0 when it could not be shown or stored.
long ShowSettingsDialog(const char* settingsFile);

}  // namespace qorva
