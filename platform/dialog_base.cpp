// dialog_base.cpp: the portable half of the modal dialog: data exchange and default commands.
#include "platform/dialog_base.h"

namespace pictavo {

// Saving stores the window's tick as 1 or 0; showing ticks the box only when state is exactly 1,
// so any other value shows unticked.
void DataExchange::CheckBox(int id, std::int32_t& state) {
  if (save_) {
    state = window_.GetItemCheck(id) ? 1 : 0;
  } else {
    window_.SetItemCheck(id, state == 1);
  }
}

// Only a binding still 0 takes the id; a later call with another id leaves the first binding in
// place.
void DataExchange::Control(int id, int& binding) {
  if (binding == 0) binding = id;
}

// Without an attached window nothing is exchanged and 0 comes back, which keeps OnOK from ending
// the dialog.
int DialogBase::UpdateData(bool saveAndValidate) {
  if (!attached()) return 0;
  DataExchange exchange(*window_, saveAndValidate);
  DoDataExchange(exchange);
  return 1;
}

bool DialogBase::OnInitDialog() {
  UpdateData(false);
  return true;
}

void DialogBase::OnOK() {
  if (!UpdateData(true)) return;
  window_->EndDialog(kIdOk);
}

void DialogBase::OnCancel() { window_->EndDialog(kIdCancel); }

void DialogBase::OnClose() { OnCancel(); }

}  // namespace pictavo
