// upload.cpp: the Write command: each chosen payload goes to the terminal over a link of its own.
#include <cstring>

#include "app/main_dialog.h"

namespace pictavo {

namespace {

constexpr long kPayloadDataType = 25;
constexpr long kEnableTerminalCommand = 129;
constexpr unsigned long kEnableCommandTimeout = 15000;
constexpr unsigned long kBlockCommandTimeout = 9000;
constexpr unsigned long kBlockWriteTimeout = 4000;

struct PayloadPlan {
  const char* writingText;
  long blockCommand;
  const std::uint8_t* bytes;
  std::int32_t length;
};

bool PlanFor(int kind, const ImagePackage& package, PayloadPlan* plan) {
  switch (kind) {
    case UserImage:
      *plan = {"User image file writing ...", 35, package.userImageData.data(), package.userImageLength};
      return true;
    case StartImage:
      *plan = {"Start BMP file writing...", 33, package.startImageBlock, kStartImageSize};
      return true;
    case ScreenSet:
      *plan = {"Screen Jpeg file writing...", 34, package.screenSetData.data(), package.screenSetLength};
      return true;
    default:
      return false;
  }
}

}  // namespace

void MainDialog::OnWrite() {
  CommandScope running(*this);
  SetProgressPosition(0);
  if (sourceSelection.allSourcesChecked == 1) {
    if (sourceSelection.userImageChecked == 1 && imagePackage.userImageLoaded == 1) UploadWithProgress(UserImage);
    if (sourceSelection.startImageChecked == 1 && imagePackage.startImageLoaded == 1) UploadWithProgress(StartImage);
    if (sourceSelection.screenSetChecked == 1 && imagePackage.screenSetLoaded == 1) UploadWithProgress(ScreenSet);
  }
  if (sourceSelection.packageFileChecked == 1 && imagePackage.packageLoaded == 1) {
    UploadWithProgress(UserImage);
    UploadWithProgress(StartImage);
    UploadWithProgress(ScreenSet);
  }
}

void MainDialog::UploadWithProgress(int kind) {
  ResetProgress();
  ShowControl(IDP_PROGRESS, true);
  UploadPayload(kind);
  ShowControl(IDP_PROGRESS, false);
}

void MainDialog::UploadPayload(int kind) {
  long link = 0;
  char statusText[256] = "Error...";
  PayloadPlan plan{};
  ByteBuffer copy;
  bool disableSent = false;

  if (PlanFor(kind, imagePackage, &plan)) {
    // The upload sends from its own copy: commands run while the queue drains may replace the payload.
    std::int32_t length = plan.length > 0 ? plan.length : 0;
    copy = ByteBuffer::FilledWithFF(static_cast<std::size_t>(length));
    if (copy.ok() && length > 0 && plan.bytes != nullptr) std::memcpy(copy.data(), plan.bytes, length);
    std::strcpy(statusText, plan.writingText);
    SetStatusText(statusText);
    EnableControl(IDB_WRITE, false);

    if (!copy.ok()) {
      window().LoadText(IDS_WRITE_ERROR, statusText, sizeof statusText);
    } else if (OpenTerminal(link) != 1) {
      window().LoadText(IDS_OPEN_COMM_ERROR, statusText, sizeof statusText);
    } else {
      StartProgress();
      unsigned short status = 0;
      unsigned long commandValue = 0;
      disableSent = true;
      if (terminal->SendCommandToQorva(link, kEnableTerminalCommand, 0, &status, &commandValue,
                                       kEnableCommandTimeout) != 1) {
        window().LoadText(IDS_WRITE_ERROR, statusText, sizeof statusText);
      } else {
        std::int32_t remaining = length;
        std::int32_t offset = 0;
        unsigned long blockIndex = 0;
        bool everyBlockConfirmed = true;
        bool written = true;
        while (remaining > 0) {
          std::int32_t block = remaining >= kMaxChunkSize ? kMaxChunkSize : remaining;
          BeginBlockProgress(block, length);
          if (terminal->WriteDataToQorva(link, kPayloadDataType, copy.data() + offset, block, 0, &status, nullptr,
                                         kBlockWriteTimeout, window().Handle()) != 1) {
            written = false;
            break;
          }
          if (terminal->SendCommandToQorva(link, plan.blockCommand, block, &status, &blockIndex,
                                           kBlockCommandTimeout) != 1) {
            everyBlockConfirmed = false;
          }
          EndBlockProgress();
          ++blockIndex;
          remaining -= block;
          offset += block;
        }
        window().LoadText(written && everyBlockConfirmed ? IDS_SUCCESS : IDS_WRITE_ERROR, statusText,
                          sizeof statusText);
      }
    }
  }

  // Once disabled, the terminal is always enabled again before the link closes. The enable command
  // commits the update, so a refused or failed one means nothing was written.
  if (disableSent) {
    unsigned short status = 0;
    unsigned long commandValue = 0;
    if (terminal->SendCommandToQorva(link, kEnableTerminalCommand, 1, &status, &commandValue,
                                     kEnableCommandTimeout) != 1) {
      window().LoadText(IDS_WRITE_ERROR, statusText, sizeof statusText);
    }
  }
  terminal->DisConnect(link);
  EnableControl(IDB_WRITE, true);
  SetStatusText(statusText);
}

int MainDialog::OpenTerminal(long& link) {
  long candidate = terminal->ShowComPropertyDlgWindow(0);
  long result = terminal->OpenCommPort(candidate);
  if (result != 1) return static_cast<int>(result);
  link = candidate;
  return 1;
}

void MainDialog::OnCommMode() {
  EnableControl(IDB_COMM_MODE, false);
  terminal->ShowComPropertyDlgWindow(1);
  EnableControl(IDB_COMM_MODE, true);
}

}  // namespace pictavo
