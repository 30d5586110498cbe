// upload.cpp: the Write command: each chosen payload goes to the terminal over a link of its own,
// through the engine's upload, with the window as its seat.
#include "engine/upload.h"

#include "app/main_dialog.h"

namespace pictavo {

namespace {

// What the operator sees of one upload: the writing text, the button, the bar and the result.
class WindowUploadSeat : public UploadSeat {
 public:
  // Keeps a reference to the dialog, so it must not outlive it; UploadPayload builds it on the
  // stack for a single upload.
  explicit WindowUploadSeat(MainDialog& dialog) : dialog_(dialog) {}

  void Starting(int, const char* writingText) override {
    dialog_.SetStatusText(writingText);
    // Write stays disabled from Starting until Finished, so the operator cannot start a second
    // write while one is running.
    dialog_.EnableControl(IDB_WRITE, false);
  }
  void LinkOpened() override { dialog_.StartProgress(); }
  void BlockStarting(std::int32_t blockLength, std::int32_t payloadLength) override {
    dialog_.BeginBlockProgress(blockLength, payloadLength);
  }
  void BlockEnded() override { dialog_.EndBlockProgress(); }
  WindowHandle ProgressWindow() override { return dialog_.window().Handle(); }
  // Every outcome re-enables Write; NoSuchKind and any unlisted outcome show the literal text
  // instead of a string resource.
  void Finished(const UploadReport& report) override {
    dialog_.EnableControl(IDB_WRITE, true);
    switch (report.outcome) {
      case UploadOutcome::Done: dialog_.SetStatusString(IDS_SUCCESS); break;
      case UploadOutcome::OpenFailed: dialog_.SetStatusString(IDS_OPEN_COMM_ERROR); break;
      case UploadOutcome::WriteFailed: dialog_.SetStatusString(IDS_WRITE_ERROR); break;
      case UploadOutcome::NoSuchKind: default: dialog_.SetStatusText("Error..."); break;
    }
  }

 private:
  MainDialog& dialog_;
};

}  // namespace

void MainDialog::OnWrite() {
  CommandScope running(*this);
  SetProgressPosition(0);
  // Each flag must equal 1 exactly. Kinds go user image, start image, screen set; when both the
  // all-sources and the package flags are set, a kind can be uploaded in both blocks.
  if (sourceSelection.allSourcesChecked == 1) {
    if (sourceSelection.userImageChecked == 1 && imagePackage.userImageLoaded == 1) UploadWithProgress(UserImage);
    if (sourceSelection.startImageChecked == 1 && imagePackage.startImageLoaded == 1) UploadWithProgress(StartImage);
    if (sourceSelection.screenSetChecked == 1 && imagePackage.screenSetLoaded == 1) UploadWithProgress(ScreenSet);
  }
  // This branch sends all three kinds without consulting the per-kind loaded flags.
  if (sourceSelection.packageFileChecked == 1 && imagePackage.packageLoaded == 1) {
    UploadWithProgress(UserImage);
    UploadWithProgress(StartImage);
    UploadWithProgress(ScreenSet);
  }
}

void MainDialog::UploadWithProgress(int kind) {
  ResetProgress();
  // The bar is visible only while one payload uploads; ResetProgress has already put it back to 0
  // with a block share of 1.
  ShowControl(IDP_PROGRESS, true);
  UploadPayload(kind);
  ShowControl(IDP_PROGRESS, false);
}

void MainDialog::UploadPayload(int kind) {
  WindowUploadSeat seat(*this);
  // Qualified with the namespace so the call reaches the free upload function and not this member
  // of the same name.
  pictavo::UploadPayload(*terminal, imagePackage, kind, seat);
}

int MainDialog::OpenTerminal(long& link) { return OpenTerminalLink(*terminal, link); }

void MainDialog::OnCommMode() {
  EnableControl(IDB_COMM_MODE, false);
  terminal->ShowComPropertyDlgWindow(1);
  EnableControl(IDB_COMM_MODE, true);
}

}  // namespace pictavo
