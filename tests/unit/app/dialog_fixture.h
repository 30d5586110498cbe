// dialog_fixture.h: the main dialog in a headless window with a fake terminal library and a
// settings folder of its own.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/controls.h"
#include "app/main_dialog.h"
#include "fake_terminal.h"
#include "platform/headless/headless_window.h"
#include "support/test_files.h"

namespace pictavo {

using namespace test;  // NOLINT: the helpers read as plain words in the tests

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : window(MainDialogControls(), MainDialogStrings(), "Pictavo") { UseProfileFolder(folder.path()); }

  // Creates the dialog and runs its start-up.
  MainDialog& Open() {
    dialog = std::make_unique<MainDialog>(std::make_unique<FakeTerminal>(terminal));
    window.Open(*dialog);
    return *dialog;
  }

  ImagePackage& package() { return dialog->package(); }
  std::string status() const { return window.text(IDS_STATUS_TEXT_CTL); }

  TempDir folder;
  HeadlessWindow window;
  FakeTerminal::Shared terminal;
  std::unique_ptr<MainDialog> dialog;
};

}  // namespace pictavo
