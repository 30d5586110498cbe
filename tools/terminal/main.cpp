// main.cpp: pictavo-terminal: the reference terminal program.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "pictavo_version.h"
#include "terminal_log.h"
#include "terminal_options.h"
#include "terminal_server.h"

namespace {
// The signal handler reaches the server only through this pointer; it is set after Start succeeds
// and cleared before the server is destroyed.
terminal::TerminalServer* g_server = nullptr;
extern "C" void OnSignal(int) {
  if (g_server != nullptr) g_server->Stop();
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  terminal::TerminalOptions options;
  std::string why;
  int parsed = terminal::ParseTerminalOptions(args, options, why);
  // ParseTerminalOptions gives 2 for help, 3 for version, 0 for an error, and otherwise goes on to
  // serve; the exit status is 1 for bad options and 2 for a failure to start or run.
  if (parsed == 2) {
    std::fputs(terminal::TerminalUsage(), stdout);
    return 0;
  }
  if (parsed == 3) {
    std::printf("pictavo-terminal %s\n", PICTAVO_BUILD_STRING);
    return 0;
  }
  if (parsed == 0) {
    std::fprintf(stderr, "pictavo-terminal: %s\n(see pictavo-terminal --help)\n", why.c_str());
    return 1;
  }
  // Nothing thrown below is expected; should anything be, it ends the program with a message, not an abort.
  try {
    terminal::TerminalServer server(options);
    if (!server.Start(why)) {
      terminal::LogError(why);
      return 2;
    }
    // The pointer is set before the handlers are installed, so a signal arriving afterwards always
    // finds a server to stop.
    g_server = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // With SIGPIPE ignored, writing to a peer that has closed gives an error from the write
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (options.serialDevice.empty()) {
      std::printf("listening on %s:%u\n", options.host.c_str(), static_cast<unsigned>(server.port()));
    } else {
      std::printf("serving %s\n", options.serialDevice.c_str());
    }
    // Flushed so that a program reading stdout sees the address before Run blocks.
    std::fflush(stdout);
    server.Run();
    g_server = nullptr;
  } catch (const std::exception& e) {
    g_server = nullptr;
    terminal::LogError(std::string("stopped by an internal failure: ") + e.what());
    return 2;
  }
  return 0;
}
