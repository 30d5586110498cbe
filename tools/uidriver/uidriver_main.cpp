// uidriver.exe: the UI driver from the command line, for scripts and the demo.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "uidriver.h"

namespace {

const char kUsage[] =
    "usage: uidriver.exe [--dialog CAPTION] [--timeout MS] COMMAND [ARGUMENTS]\n"
    "Operates the unowned dialog with the caption CAPTION (default \"Pictavo\") from outside.\n"
    "\n"
    "commands:\n"
    "  start [--cwd DIR] PROGRAM [ARGS...]  start a program, print its process id\n"
    "  hold-desktop            keep the session's desktop up until killed (run it detached)\n"
    "  wait-dialog [CAPTION]   wait until the dialog shows (CAPTION overrides --dialog)\n"
    "  wait-gone               wait until the dialog has closed\n"
    "  wait-exit PID           wait until the process ends, print its exit code\n"
    "  caption                 print the dialog's caption\n"
    "  text ID                 print the text of control ID\n"
    "  set-text ID TEXT        set the text of control ID\n"
    "  state ID                print enabled|disabled visible|hidden checked|unchecked|indeterminate|-\n"
    "  progress ID             print position, low and high bound, visible|hidden of a progress bar\n"
    "  focus                   print the number of the control that has the focus\n"
    "  set-focus ID            move the focus to control ID\n"
    "  click ID                click control ID; prints 'done', or 'opened CAPTION' for a modal window\n"
    "  key enter|escape|tab    press a key on the focused control\n"
    "  close                   send the close request (close box)\n"
    "  read-box                wait for a message box of the dialog, print its text\n"
    "  answer-box BUTTON       answer that box with button 1 OK, 2 Cancel, 6 Yes or 7 No; print its text\n"
    "  open-file PATH          type PATH into the dialog's open dialog and confirm (save-file: the same)\n"
    "  save-file PATH\n"
    "  choose-folder PATH      choose PATH in the dialog's folder browser\n"
    "  cancel-chooser          cancel the dialog's open or save dialog or folder browser\n"
    "\n"
    "Paths are full Windows paths with backslashes (Z:\\tmp\\x under Wine).\n"
    "Exit code: 0 done, 1 the operation failed (reason on stderr), 2 bad usage.\n";

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "uidriver: %s\n", problem);
  std::fputs(kUsage, problem ? stderr : stdout);
  return 2;
}

bool ParseNumber(const std::string& text, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 0);
  return *end == '\0';
}

class Cli {
 public:
  Cli(std::string caption, DWORD timeoutMs) : caption_(std::move(caption)), driver_(timeoutMs) {}

  int Run(const std::string& command, const std::vector<std::string>& args);

 private:
  int Failed() {
    std::fprintf(stderr, "uidriver: %s\n", driver_.LastError().c_str());
    return 1;
  }
  bool Dialog(HWND* dialog) { return driver_.WaitForDialog(caption_, 0, dialog) == 1; }
  int Start(const std::vector<std::string>& args);
  int Chooser(const std::string& command, const std::vector<std::string>& args);

  std::string caption_;
  uidriver::Driver driver_;
};

std::string Quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  return "\"" + arg + "\"";
}

int Cli::Start(const std::vector<std::string>& args) {
  std::string workDir;
  size_t first = 0;
  if (args.size() >= 2 && args[0] == "--cwd") {
    workDir = args[1];
    first = 2;
  }
  if (first >= args.size()) return Usage("start needs a program");
  std::string line;
  for (size_t i = first; i < args.size(); ++i) line += (i > first ? " " : "") + Quote(args[i]);
  uidriver::Process process;
  if (!driver_.Start(line, workDir, &process)) return Failed();
  std::printf("%lu\n", process.id);
  CloseHandle(process.handle);  // the program runs on by itself
  return 0;
}

int Cli::Chooser(const std::string& command, const std::vector<std::string>& args) {
  HWND dialog = nullptr;
  if (!Dialog(&dialog)) return Failed();
  const bool folder = command == "choose-folder";
  const bool cancel = command == "cancel-chooser";
  HWND chooser = nullptr;
  if (cancel) {
    // Only one modal window of the dialog can be open at a time: it must be a chooser.
    if (!driver_.WaitForOwned(dialog, uidriver::DialogKind::Any, &chooser)) return Failed();
    const auto kind = uidriver::Driver::KindOf(chooser);
    if (kind != uidriver::DialogKind::FileDialog && kind != uidriver::DialogKind::FolderBrowser) {
      std::fprintf(stderr, "uidriver: the open window is %s, not a chooser\n", uidriver::Describe(chooser).c_str());
      return 1;
    }
    return driver_.CancelDialog(chooser) ? 0 : Failed();
  }
  const auto kind = folder ? uidriver::DialogKind::FolderBrowser : uidriver::DialogKind::FileDialog;
  if (!driver_.WaitForOwned(dialog, kind, &chooser)) return Failed();
  if (folder) return driver_.ChooseFolder(chooser, args[0]) ? 0 : Failed();
  return driver_.ChooseFile(chooser, args[0]) ? 0 : Failed();
}

int Cli::Run(const std::string& command, const std::vector<std::string>& args) {
  // Arguments are checked before any waiting, so a typing error shows at once.
  static const struct {
    const char* name;
    size_t least, most;
    bool numbered;  // the first argument is a number
  } kCommands[] = {
      {"start", 1, 1000, false}, {"hold-desktop", 0, 0, false}, {"wait-dialog", 0, 1, false},
      {"wait-gone", 0, 0, false}, {"wait-exit", 1, 1, true}, {"caption", 0, 0, false},
      {"text", 1, 1, true}, {"set-text", 2, 2, true}, {"state", 1, 1, true}, {"progress", 1, 1, true},
      {"focus", 0, 0, false}, {"set-focus", 1, 1, true}, {"click", 1, 1, true}, {"key", 1, 1, false},
      {"close", 0, 0, false}, {"read-box", 0, 0, false}, {"answer-box", 1, 1, true},
      {"open-file", 1, 1, false}, {"save-file", 1, 1, false}, {"choose-folder", 1, 1, false},
      {"cancel-chooser", 0, 0, false}};
  const auto* entry = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const auto& entry) { return command == entry.name; });
  if (entry == std::end(kCommands)) return Usage(("unknown command " + command).c_str());
  long id = 0;
  if (args.size() < entry->least || args.size() > entry->most || (entry->numbered && !ParseNumber(args[0], &id))) {
    return Usage(("wrong arguments for " + command).c_str());
  }
  uidriver::Key key = uidriver::Key::Enter;
  if (command == "key") {
    if (args[0] == "escape") key = uidriver::Key::Escape;
    else if (args[0] == "tab") key = uidriver::Key::Tab;
    else if (args[0] != "enter") return Usage("key needs enter, escape or tab");
  }

  if (command == "start") return Start(args);
  if (command == "hold-desktop") {
    // Wine ends its desktop process a few seconds after the last program using it; the next program
    // then starts a new one, which inherits that program's output (a script's pipe, CTest's).
    if (!GetDesktopWindow()) {
      std::fprintf(stderr, "uidriver: no desktop window\n");
      return 1;
    }
    for (;;) Sleep(60 * 60 * 1000);
  }
  if (command == "wait-exit") {
    uidriver::Process process;
    process.id = static_cast<DWORD>(id);
    process.handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, process.id);
    if (!process.handle) {
      std::fprintf(stderr, "uidriver: no process %ld\n", id);
      return 1;
    }
    DWORD code = 0;
    const int ok = driver_.WaitForExit(process, &code);
    CloseHandle(process.handle);
    if (!ok) return Failed();
    std::printf("%lu\n", code);
    return 0;
  }
  if (command == "wait-dialog" && args.size() == 1) caption_ = args[0];
  if (command == "open-file" || command == "save-file" || command == "choose-folder" || command == "cancel-chooser") {
    return Chooser(command, args);
  }

  HWND dialog = nullptr;
  if (!Dialog(&dialog)) return Failed();
  std::string text;
  if (command == "wait-dialog") {
    std::printf("%p\n", static_cast<void*>(dialog));
  } else if (command == "wait-gone") {
    if (!driver_.WaitUntilClosed(dialog)) return Failed();
  } else if (command == "caption" || command == "text") {
    if (!(command == "caption" ? driver_.Caption(dialog, &text) : driver_.Text(dialog, id, &text))) return Failed();
    std::printf("%s\n", text.c_str());
  } else if (command == "set-text") {
    if (!driver_.SetText(dialog, id, args[1])) return Failed();
  } else if (command == "state") {
    uidriver::ControlState state;
    if (!driver_.State(dialog, id, &state)) return Failed();
    static const char* const kChecks[] = {"unchecked", "checked", "indeterminate"};
    std::printf("%s %s %s\n", state.enabled ? "enabled" : "disabled", state.visible ? "visible" : "hidden",
                state.checked >= 0 && state.checked <= 2 ? kChecks[state.checked] : "-");
  } else if (command == "progress") {
    uidriver::ProgressState state;
    if (!driver_.Progress(dialog, id, &state)) return Failed();
    std::printf("%d %d %d %s\n", state.position, state.low, state.high, state.visible ? "visible" : "hidden");
  } else if (command == "focus") {
    int focused = 0;
    if (!driver_.FocusedControl(dialog, &focused)) return Failed();
    std::printf("%d\n", focused);
  } else if (command == "set-focus") {
    if (!driver_.SetFocus(dialog, id)) return Failed();
  } else if (command == "click") {
    HWND modal = nullptr;
    if (!driver_.Click(dialog, id, &modal)) return Failed();
    if (modal) driver_.Caption(modal, &text);
    std::printf(modal ? "opened %s\n" : "done\n", text.c_str());
  } else if (command == "key") {
    // The key goes wherever the program's focus is: in a box or chooser while one is open.
    HWND target = dialog;
    if (HWND modal = nullptr; !IsWindowEnabled(dialog) && driver_.WaitForOwned(dialog, uidriver::DialogKind::Any, &modal)) {
      target = modal;
    }
    if (!driver_.PressKey(target, key)) return Failed();
  } else if (command == "close") {
    HWND modal = nullptr;
    if (!driver_.RequestClose(dialog, &modal)) return Failed();
  } else {  // read-box, answer-box
    HWND box = nullptr;
    if (!driver_.WaitForOwned(dialog, uidriver::DialogKind::MessageBox, &box) || !driver_.ReadMessageBox(box, &text)) {
      return Failed();
    }
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    if (command == "answer-box" && !driver_.AnswerMessageBox(box, id)) return Failed();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // plain \n: scripts read our output with $(...)
  std::string caption = "Pictavo";
  long timeoutMs = 10000;
  int at = 1;
  for (; at < argc && argv[at][0] == '-' && argv[at][1] == '-'; ++at) {
    const std::string option = argv[at];
    if (option == "--help") {
      Usage(nullptr);
      return 0;
    }
    if (at + 1 >= argc) return Usage(("missing value after " + option).c_str());
    if (option == "--dialog") {
      caption = argv[++at];
    } else if (option == "--timeout") {
      if (!ParseNumber(argv[++at], &timeoutMs) || timeoutMs <= 0) return Usage("--timeout needs a number of milliseconds");
    } else {
      return Usage(("unknown option " + option).c_str());
    }
  }
  if (at >= argc) return Usage("missing command");
  const std::string command = argv[at];
  std::vector<std::string> args(argv + at + 1, argv + argc);
  Cli cli(caption, static_cast<DWORD>(timeoutMs));
  return cli.Run(command, args);
}
