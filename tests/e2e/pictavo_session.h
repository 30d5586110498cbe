// pictavo_session.h: one run of Pictavo.exe under the UI driver, with the settings file prepared
// and the link pointed at the reference terminal the runner started (or at a closed port).
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "screenshot.h"
#include "support/test_files.h"
#include "uidriver.h"

namespace e2e {

// The settings file the tool uses: Pictavo.ini in the Windows folder of the prefix.
std::string SettingsFile();
// The terminal's output folder (Windows path), from the runner; "" without a terminal.
std::string TerminalOut();

// Files are made and read with the unit tests' helpers, which do not go through the tool's code.
using pictavo::test::Exists;
using pictavo::test::Pattern;
inline void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  pictavo::test::WriteBytes(path, bytes);
}
inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) { return pictavo::test::ReadBytes(path); }

class PictavoSession : public ::testing::Test {
 protected:
  PictavoSession();
  void SetUp() override;
  void TearDown() override;

  // Starts the tool and waits for its window.
  void Start();
  // Clicks a control and requires the click to have been handled with no window opened.
  void Click(int id);
  // Clicks a control that opens a chooser, answers it with path ("" cancels), lets the command run on.
  // Gives the message box the command then shows, or null.
  HWND Browse(int id, const std::string& path);
  // Waits for an open or save dialog of the tool, owned or not: the file choosers take the window that
  // has the focus as their owner, which right after another chooser closed may be none.
  HWND WaitForChooser();
  // Waits until the commands under way have ended, with no window left open.
  void Settled();
  // Waits for the message box the command shows, checks its text and answers it.
  void ExpectBox(const std::string& text, int button = IDOK);
  // Presses Save, answers the mode question (Yes: all in one package file) and gives the first save
  // dialog (null when none opened).
  HWND Save(bool yes);
  std::string Text(int id);
  uidriver::ControlState State(int id);
  // Waits until the tool's process has ended.
  void ExpectExit();
  // Runs pictavo-cli.exe, the console program of the same build, in the test's folder with these
  // arguments and gives its exit code (99 when it could not be run).
  DWORD RunCommandLine(const std::string& arguments);
  // A picture of the window (and what it has open) for the user guide, when the run asks for them.
  void Picture(const std::string& name, HWND window = nullptr);

  uidriver::Driver driver;
  uidriver::Process process;
  HWND dialog = nullptr;
  std::string work;  // a fresh folder for this test (Windows path)
};

}  // namespace e2e
