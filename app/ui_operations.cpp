// ui_operations.cpp: the main window's operations that every command uses to talk to the screen.
#include "app/main_dialog.h"

namespace pictavo {

// An empty text clears the status line, which the commands do before opening a chooser.
void MainDialog::SetStatusText(const char* text) { window().SetItemText(IDS_STATUS_TEXT_CTL, text); }

void MainDialog::SetStatusString(int stringId) {
  // The buffer starts zeroed and its size is passed to LoadText as the limit.
  char text[256] = {};
  window().LoadText(stringId, text, sizeof text);
  SetStatusText(text);
}

void MainDialog::SetControlText(int id, const char* text) { window().SetItemText(id, text); }
void MainDialog::EnableControl(int id, bool on) { window().EnableItem(id, on); }
void MainDialog::ShowControl(int id, bool on) { window().ShowItem(id, on); }
void MainDialog::SetCheck(int id, bool on) { window().SetItemCheck(id, on); }
void MainDialog::ShowMessage(const char* text) { window().ShowMessage(text); }
bool MainDialog::AskYesNo(const char* text) { return window().AskYesNo(text); }
void MainDialog::SetCaption(const char* text) { window().SetCaption(text); }
// progressBar is 0 until the first data exchange binds it, so progress calls made before that go
// to control 0.
void MainDialog::SetProgressRange(int low, int high) { window().SetProgressRange(progressBar, low, high); }
void MainDialog::SetProgressPosition(int position) { window().SetProgressPosition(progressBar, position); }
int MainDialog::GetProgressPosition() { return window().GetProgressPosition(progressBar); }
void MainDialog::GetProgressRange(int* low, int* high) { window().GetProgressRange(progressBar, low, high); }
// A close request handled here is deferred by OnClose while a command is running.
void MainDialog::PumpMessages() { window().PumpMessages(); }

}  // namespace pictavo
