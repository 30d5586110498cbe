// Proof of the UI driver: every operation against uidriver-testapp, whose commands show their effect.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "testapp/testapp_ids.h"
#include "uidriver.h"

namespace {

using uidriver::ControlState;
using uidriver::DialogKind;
using uidriver::Key;

// The caption WaitForDialog looks for in SetUp; the message-box test also expects it as the box's
// caption.
const char kCaption[] = "uidriver testapp";

// Each test gets a freshly started testapp in its own work folder, with the dialog found before
// the body runs; TearDown closes the process even after a failed assertion in the body.
class TestApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Parameterised tests have suite and test names containing '/', such as "Keys/EndingKeys" and
    // "EndTheDialogWithTheirResult/EnterOnCheckBox", so those become '_' to keep the name a single
    // folder level.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    // FreshWorkDir removes whatever an earlier run left in the folder before creating it again, so
    // each test sees an empty working folder.
    work_ = e2e::FreshWorkDir("driver\\" + name);
    // DRIVER_OK is an ASSERT, so a failed start ends SetUp; gtest then skips the test body but
    // still runs TearDown.
    DRIVER_OK(driver_, driver_.Start(e2e::CommandLine(TESTAPP_EXE), work_, &app_));
    DRIVER_OK(driver_, driver_.WaitForDialog(kCaption, app_.id, &dialog_));
  }
  void TearDown() override { driver_.Close(&app_); }

  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function returning a value;
  // after a failed read the result is the empty string.
  std::string Status() {
    std::string text;
    EXPECT_EQ(1, driver_.Text(dialog_, IDC_STATUS, &text)) << driver_.LastError();
    return text;
  }
  // Returns 0 when the focus cannot be read, after recording the failure.
  int Focused() {
    int id = 0;
    EXPECT_EQ(1, driver_.FocusedControl(dialog_, &id)) << driver_.LastError();
    return id;
  }

  uidriver::Driver driver_{10000};
  uidriver::Process app_;
  // Stays null until WaitForDialog succeeds; every test body addresses its controls through this
  // handle.
  HWND dialog_ = nullptr;
  std::string work_;
};

TEST_F(TestApp, ReadsCaptionTextsStatesAndFocus) {
  std::string text;
  DRIVER_OK(driver_, driver_.Caption(dialog_, &text));
  EXPECT_EQ(kCaption, text);
  DRIVER_OK(driver_, driver_.Text(dialog_, IDC_WORKDIR, &text));
  // The comparison is exact, so the program must report the same spelling of the path that
  // FreshWorkDir returned.
  EXPECT_EQ(work_, text) << "the program starts in the given working folder";
  DRIVER_OK(driver_, driver_.Text(dialog_, IDC_NAME, &text));
  EXPECT_EQ("alpha", text) << "edit fields read through WM_GETTEXT";
  // A write followed by a read proves SetText reaches the control itself and not just a cached
  // value.
  DRIVER_OK(driver_, driver_.SetText(dialog_, IDC_NAME, "beta gamma"));
  DRIVER_OK(driver_, driver_.Text(dialog_, IDC_NAME, &text));
  EXPECT_EQ("beta gamma", text);
  EXPECT_EQ("ready", Status());

  // Expected states at start: checked is -1 for the controls that are not check boxes and
  // BST_UNCHECKED for Check A.
  const struct {
    int id;
    bool enabled, visible;
    int checked;
  } kStates[] = {
      {IDC_COUNT, true, true, -1},
      {IDC_DISABLED, false, true, -1},
      {IDC_HIDDEN, true, false, -1},
      {IDC_CHECK_A, true, true, BST_UNCHECKED},
  };
  for (const auto& expected : kStates) {
    ControlState state;
    DRIVER_OK(driver_, driver_.State(dialog_, expected.id, &state));
    EXPECT_EQ(expected.enabled, state.enabled) << "control " << expected.id;
    EXPECT_EQ(expected.visible, state.visible) << "control " << expected.id;
    EXPECT_EQ(expected.checked, state.checked) << "control " << expected.id;
  }

  uidriver::ProgressState bar;
  // The bar starts hidden, at 0, with the upper end of its range at 100, the default range end of
  // a progress control.
  DRIVER_OK(driver_, driver_.Progress(dialog_, IDC_PROGRESS, &bar));
  EXPECT_FALSE(bar.visible);
  EXPECT_EQ(0, bar.position);
  EXPECT_EQ(100, bar.high);
  // Progress must fail, returning 0, when the id names a control of another class.
  EXPECT_EQ(0, driver_.Progress(dialog_, IDC_COUNT, &bar)) << "a button is no progress bar";

  EXPECT_EQ(IDC_COUNT, Focused()) << "the first tab stop has the focus after start";

  HWND missing = nullptr;
  // An unknown id must fail, and the error text must name the id so that a failing test shows
  // which lookup went wrong.
  EXPECT_EQ(0, driver_.Control(dialog_, 4242, &missing));
  EXPECT_NE(std::string::npos, driver_.LastError().find("4242")) << driver_.LastError();
}

TEST_F(TestApp, ClicksRunTheHandlerAndUnusableControlsAreRefused) {
  // Two clicks and then "count 2" show each Click waits for the handler: if a click returned
  // before its handler ran, the status could still read "count 1".
  DRIVER_OK(driver_, driver_.Click(dialog_, IDC_COUNT));
  DRIVER_OK(driver_, driver_.Click(dialog_, IDC_COUNT));
  EXPECT_EQ("count 2", Status()) << "a click returns after its handler has run";

  ControlState check;
  // The check box toggles on each click: unchecked, then checked, then unchecked again.
  DRIVER_OK(driver_, driver_.Click(dialog_, IDC_CHECK_A));
  DRIVER_OK(driver_, driver_.State(dialog_, IDC_CHECK_A, &check));
  EXPECT_EQ(BST_CHECKED, check.checked);
  DRIVER_OK(driver_, driver_.Click(dialog_, IDC_CHECK_A));
  DRIVER_OK(driver_, driver_.State(dialog_, IDC_CHECK_A, &check));
  EXPECT_EQ(BST_UNCHECKED, check.checked);

  // Two Step clicks give position 50 in the range 0 to 200, so each Step adds 25; one Enter on
  // Step later expects 25 for the same reason.
  DRIVER_OK(driver_, driver_.Click(dialog_, IDC_STEP));
  DRIVER_OK(driver_, driver_.Click(dialog_, IDC_STEP));
  uidriver::ProgressState bar;
  DRIVER_OK(driver_, driver_.Progress(dialog_, IDC_PROGRESS, &bar));
  EXPECT_TRUE(bar.visible);
  EXPECT_EQ(50, bar.position);
  EXPECT_EQ(0, bar.low);
  EXPECT_EQ(200, bar.high);

  const struct {
    int id;
    const char* reason;
  } kRefused[] = {{IDC_DISABLED, "disabled"}, {IDC_HIDDEN, "hidden"}};
  // Each refused click must return 0 and give an error containing the reason word from the table.
  for (const auto& refused : kRefused) {
    EXPECT_EQ(0, driver_.Click(dialog_, refused.id)) << "control " << refused.id;
    EXPECT_NE(std::string::npos, driver_.LastError().find(refused.reason)) << driver_.LastError();
  }
  // The count is still 2, so neither refused click ran a handler in the program.
  EXPECT_EQ("count 2", Status()) << "a refused click must not reach the program";
}

TEST_F(TestApp, FocusMovesLikeTheDialogManagerAndTabFollowsTheTabOrder) {
  DRIVER_OK(driver_, driver_.SetFocus(dialog_, IDC_NAME));
  EXPECT_EQ(IDC_NAME, Focused());
  // Tab from Name must reach Check A, the next tab stop of the testapp; the result is polled
  // rather than read at once, since the key's effect is not assumed to be complete when PressKey
  // returns.
  DRIVER_OK(driver_, driver_.PressKey(dialog_, Key::Tab));
  DRIVER_OK(driver_, driver_.WaitFor([&]() { return Focused() == IDC_CHECK_A; }, "the focus on Check A after Tab"));
  // The refused focus move must leave the focus on Check A, checked on the next line.
  EXPECT_EQ(0, driver_.SetFocus(dialog_, IDC_DISABLED)) << "a disabled control cannot take the focus";
  EXPECT_EQ(IDC_CHECK_A, Focused());
}

TEST_F(TestApp, EnterOnAPushButtonPressesIt) {
  // The focus moves as the dialog manager moves it, which makes the button the default one. (Under
  // Wine the button focused at start is not made the default: Enter then gives IDOK.)
  DRIVER_OK(driver_, driver_.SetFocus(dialog_, IDC_NAME));
  // Moving the focus from the edit field to Count, as the dialog manager does, makes Count the
  // default button, so Enter presses it instead of ending the dialog.
  DRIVER_OK(driver_, driver_.SetFocus(dialog_, IDC_COUNT));
  DRIVER_OK(driver_, driver_.PressKey(dialog_, Key::Enter));
  // One Enter on Count gives "count 1", the same result as one click.
  DRIVER_OK(driver_, driver_.WaitFor([&]() { return Status() == "count 1"; }, "\"count 1\" after Enter on Count"));

  DRIVER_OK(driver_, driver_.SetFocus(dialog_, IDC_STEP));
  DRIVER_OK(driver_, driver_.PressKey(dialog_, Key::Enter));
  uidriver::ProgressState bar;
  // Progress runs first inside the condition, so bar holds the last read when the wait ends and
  // the visibility check below uses it.
  DRIVER_OK(driver_, driver_.WaitFor([&]() { return driver_.Progress(dialog_, IDC_PROGRESS, &bar) && bar.position == 25; },
                                     "the progress bar at 25 after Enter on Step"));
  EXPECT_TRUE(bar.visible);
  // IsRunning returns 1 while the process lives; the dialog must still be up after Enter on Step.
  EXPECT_EQ(1, driver_.IsRunning(app_)) << "Enter on a push button must not end the dialog";
}

// One way of ending the dialog: the control to focus, the key to press, and the exit code the
// testapp must end with.
struct EndingKey {
  const char* name;
  int focus;
  Key key;
  DWORD exitCode;
};

class EndingKeys : public TestApp, public ::testing::WithParamInterface<EndingKey> {};

TEST_P(EndingKeys, EndTheDialogWithTheirResult) {
  DRIVER_OK(driver_, driver_.SetFocus(dialog_, GetParam().focus));
  DRIVER_OK(driver_, driver_.PressKey(dialog_, GetParam().key));
  DWORD code = 0;
  DRIVER_OK(driver_, driver_.WaitForExit(app_, &code));
  EXPECT_EQ(GetParam().exitCode, code);
}

// The name function gives readable test names, which also become the work folder names through
// SetUp.
INSTANTIATE_TEST_SUITE_P(Keys, EndingKeys,
                         ::testing::Values(EndingKey{"EnterOnCheckBox", IDC_CHECK_A, Key::Enter, TESTAPP_EXIT_OK},
                                           EndingKey{"EnterOnEditField", IDC_NAME, Key::Enter, TESTAPP_EXIT_OK},
                                           EndingKey{"EscapeOnPushButton", IDC_COUNT, Key::Escape, TESTAPP_EXIT_CANCEL}),
                         [](const ::testing::TestParamInfo<EndingKey>& info) { return std::string(info.param.name); });

TEST_F(TestApp, CloseRequestReachesTheCloseHandler) {
  DRIVER_OK(driver_, driver_.RequestClose(dialog_));
  DWORD code = 0;
  DRIVER_OK(driver_, driver_.WaitForExit(app_, &code));
  // The expected code is TESTAPP_EXIT_CLOSE, not the cancel code that Escape gives, so the close
  // request must have reached the close handler.
  EXPECT_EQ(static_cast<DWORD>(TESTAPP_EXIT_CLOSE), code);
}

TEST_F(TestApp, MessageBoxesAreReadAndAnswered) {
  // A plain click that opens a modal window fails, naming it; the box is open all the same.
  EXPECT_EQ(0, driver_.Click(dialog_, IDC_MESSAGE));
  // The click reports failure with "opened" in its error, yet the handler has already shown the
  // box, so the test goes on to find it.
  EXPECT_NE(std::string::npos, driver_.LastError().find("opened")) << driver_.LastError();
  HWND box = nullptr;
  DRIVER_OK(driver_, driver_.WaitForOwned(dialog_, DialogKind::MessageBox, &box));
  std::string text;
  DRIVER_OK(driver_, driver_.ReadMessageBox(box, &text));
  EXPECT_EQ("First line\nSecond line", text);
  DRIVER_OK(driver_, driver_.Caption(box, &text));
  EXPECT_EQ(kCaption, text);
  // While the box is open its owner dialog is disabled, so a click on the dialog is refused with
  // "disabled".
  EXPECT_EQ(0, driver_.Click(dialog_, IDC_COUNT)) << "the dialog is disabled while its box is open";
  EXPECT_NE(std::string::npos, driver_.LastError().find("disabled")) << driver_.LastError();
  // Answering with a button the box lacks must fail and leave the box open for the valid answer.
  EXPECT_EQ(0, driver_.AnswerMessageBox(box, IDYES)) << "an OK box has no Yes button";
  DRIVER_OK(driver_, driver_.AnswerMessageBox(box, IDOK));
  HWND modal = nullptr;
  // After the answer, Settle reports no remaining modal window, and the status shows the handler
  // ran past the box.
  DRIVER_OK(driver_, driver_.Settle(dialog_, &modal));
  EXPECT_EQ(nullptr, modal);
  EXPECT_EQ("message closed", Status());

  const struct {
    int button;
    const char* status;
  } kAnswers[] = {{IDYES, "answer yes"}, {IDNO, "answer no"}};
  for (const auto& answer : kAnswers) {
    // ClickOpening returns the newly opened box in one call, unlike the Click then WaitForOwned
    // pair above.
    DRIVER_OK(driver_, driver_.ClickOpening(dialog_, IDC_ASK, &box));
    EXPECT_EQ(DialogKind::MessageBox, uidriver::Driver::KindOf(box));
    DRIVER_OK(driver_, driver_.ReadMessageBox(box, &text));
    EXPECT_EQ("Go on?", text);
    DRIVER_OK(driver_, driver_.AnswerMessageBox(box, answer.button));
    DRIVER_OK(driver_, driver_.Settle(dialog_, &modal));
    EXPECT_EQ(answer.status, Status());
  }
}

// One file chooser of the testapp: the button that opens it and the word its status line starts
// with.
struct FileChooser {
  const char* name;
  int button;
  const char* verb;
};

class FileChoosers : public TestApp, public ::testing::WithParamInterface<FileChooser> {};

TEST_P(FileChoosers, TakeATypedPathRefuseBadOnesAndCancel) {
  const std::string verb = GetParam().verb;
  HWND chooser = nullptr;
  DRIVER_OK(driver_, driver_.ClickOpening(dialog_, GetParam().button, &chooser));
  ASSERT_EQ(DialogKind::FileDialog, uidriver::Driver::KindOf(chooser));

  // The dialog's own error boxes are reported and answered; the dialog stays open.
  std::string refusal;
  // A path in a missing subfolder must be refused; ChooseFile returns 0 and passes on the dialog's
  // own error text in refusal.
  EXPECT_EQ(0, driver_.ChooseFile(chooser, work_ + "\\missing\\a.bin", &refusal));
  EXPECT_NE(std::string::npos, refusal.find("does not exist")) << refusal;
  // The same valid path with '/' separators, which the dialog must refuse even though the
  // backslash form is accepted later.
  std::string slashed = work_ + "\\a.bin";
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  EXPECT_EQ(0, driver_.ChooseFile(chooser, slashed, &refusal));
  EXPECT_FALSE(refusal.empty()) << "forward slashes are refused";
  // ASSERT, because the rest of the test keeps using this chooser window.
  ASSERT_TRUE(IsWindowVisible(chooser));

  const std::string chosen = work_ + "\\a.bin";
  DRIVER_OK(driver_, driver_.ChooseFile(chooser, chosen));
  HWND modal = nullptr;
  DRIVER_OK(driver_, driver_.Settle(dialog_, &modal));
  // The status is the verb and the full chosen path, for example "open " followed by the work
  // folder and "\a.bin".
  EXPECT_EQ(verb + " " + chosen, Status());

  // The chooser is opened a second time to check that cancelling is reported as "<verb>
  // cancelled".
  DRIVER_OK(driver_, driver_.ClickOpening(dialog_, GetParam().button, &chooser));
  DRIVER_OK(driver_, driver_.CancelDialog(chooser));
  DRIVER_OK(driver_, driver_.Settle(dialog_, &modal));
  EXPECT_EQ(verb + " cancelled", Status());
}

INSTANTIATE_TEST_SUITE_P(Choosers, FileChoosers,
                         ::testing::Values(FileChooser{"Open", IDC_OPEN, "open"}, FileChooser{"Save", IDC_SAVE, "save"}),
                         [](const ::testing::TestParamInfo<FileChooser>& info) { return std::string(info.param.name); });

TEST_F(TestApp, FolderBrowserChoosesAnExistingFolderOrCancels) {
  const std::string folder = work_ + "\\pick\\inner";
  // The folder and its parent are created first, since the browser must be given an existing
  // folder.
  ASSERT_EQ(1, e2e::MakeDir(folder));
  HWND browser = nullptr;
  HWND modal = nullptr;
  DRIVER_OK(driver_, driver_.ClickOpening(dialog_, IDC_FOLDER, &browser));
  ASSERT_EQ(DialogKind::FolderBrowser, uidriver::Driver::KindOf(browser));
  DRIVER_OK(driver_, driver_.CancelDialog(browser));
  DRIVER_OK(driver_, driver_.Settle(dialog_, &modal));
  EXPECT_EQ("folder cancelled", Status());

  DRIVER_OK(driver_, driver_.ClickOpening(dialog_, IDC_FOLDER, &browser));
  EXPECT_EQ(0, driver_.ChooseFolder(browser, work_ + "\\missing")) << "a missing folder must not be confirmed";
  // The error must contain "missing", a word the path itself also contains.
  EXPECT_NE(std::string::npos, driver_.LastError().find("missing")) << driver_.LastError();
  ASSERT_TRUE(IsWindowVisible(browser));
  DRIVER_OK(driver_, driver_.ChooseFolder(browser, folder));
  DRIVER_OK(driver_, driver_.Settle(dialog_, &modal));
  EXPECT_EQ("folder " + folder, Status());
}

TEST_F(TestApp, FailedWaitsNameWhatTheyAwaited) {
  // Each of the four waits below is expected to fail, so a short timeout keeps the test fast; the
  // error must name it as "300 ms".
  driver_.SetTimeout(300);
  HWND found = nullptr;
  EXPECT_EQ(0, driver_.WaitForDialog("no such dialog", 0, &found));
  EXPECT_NE(std::string::npos, driver_.LastError().find("\"no such dialog\"")) << driver_.LastError();
  EXPECT_NE(std::string::npos, driver_.LastError().find("300 ms")) << driver_.LastError();
  EXPECT_EQ(0, driver_.WaitForOwned(dialog_, DialogKind::MessageBox, &found));
  EXPECT_NE(std::string::npos, driver_.LastError().find("message box")) << driver_.LastError();
  DWORD code = 0;
  // The app is still running, so the wait for its exit must time out, and the error must name its
  // process id.
  EXPECT_EQ(0, driver_.WaitForExit(app_, &code));
  EXPECT_NE(std::string::npos, driver_.LastError().find(std::to_string(app_.id))) << driver_.LastError();
  // A condition that is never true must fail, and the error must contain the caller's description
  // word for word.
  EXPECT_EQ(0, driver_.WaitFor([]() { return false; }, "the moon to turn blue"));
  EXPECT_NE(std::string::npos, driver_.LastError().find("the moon to turn blue")) << driver_.LastError();
}

}  // namespace
