// main.cpp: pictavo, the command line: subcommands pack, unpack, inspect, check and write.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "pictavo_version.h"

using namespace pictavo::cli;

namespace {

// Adds the three source options to a subcommand; pack demands all three, while check and write
// leave them optional because --package can give the payloads instead.
void AddSources(CLI::App* command, CommandOptions& options, bool required) {
  auto* user = command->add_option("--user", options.sources.user, "user image file (taken whole)");
  auto* start = command->add_option("--start", options.sources.start, "start image file (a bitmap, 1 to 154,624 bytes)");
  auto* screens = command->add_option("--screens", options.sources.screens, "folder of JPEG files named NN...jpg");
  if (required) {
    user->required();
    start->required();
    screens->required();
  }
}

}  // namespace

int main(int argc, char** argv) {
  CommandOptions options;
  CLI::App app{"Prepares a terminal's display content and writes it into the terminal.", "pictavo"};
#ifdef _WIN32
  // The version text names the program differently on Windows and elsewhere.
  app.set_version_flag("--version", std::string("pictavo-cli ") + PICTAVO_BUILD_STRING);
#else
  app.set_version_flag("--version", std::string("pictavo ") + PICTAVO_BUILD_STRING);
#endif
  // Exactly one subcommand must be given, so the final dispatch below can treat every remaining
  // case as write.
  app.require_subcommand(1, 1);
  app.footer("Exit codes: 0 done, 2 bad usage, 3 unreadable or invalid input, 4 link not opened,\n"
             "5 write failed, 6 output not written, 7 written but not verified, 1 out of memory.\n"
             "See docs/cli.md.");

  CLI::App* pack = app.add_subcommand("pack", "Make a package file from a user image, a start image and screens");
  AddSources(pack, options, true);
  // pack needs an output file; without one, parsing fails with exit code 2.
  pack->add_option("-o,--output", options.output, "package file to write")->required();
  pack->footer("Example:\n  pictavo pack --user user.bin --start logo.bmp --screens screens -o all.bin");

  CLI::App* unpack = app.add_subcommand("unpack", "Write a package file's payloads and screens into a folder");
  // unpack takes the package file as a positional argument rather than an option.
  unpack->add_option("file", options.input, "package file")->required();
  unpack->add_option("-o,--output", options.output, "folder to write into (made when missing)")->required();
  unpack->footer("Example:\n  pictavo unpack all.bin -o out\n  (out/user-image.bin, start-image.bin, screen-set.bin, 00.jpg ...)");

  CLI::App* inspect = app.add_subcommand("inspect", "Show what a package file or a screen folder holds");
  inspect->add_option("path", options.input, "package file, or a folder of screens")->required();
  inspect->footer("Example:\n  pictavo inspect all.bin\n  pictavo inspect screens --json");

  CLI::App* check = app.add_subcommand("check", "Check sources or a package file before writing them");
  AddSources(check, options, false);
  check->add_option("--package", options.sources.package, "package file");
  check->footer("Example:\n  pictavo check --user user.bin --start logo.bmp --screens screens");

  CLI::App* write = app.add_subcommand("write", "Write payloads into a terminal");
  AddSources(write, options, false);
  write->add_option("--package", options.sources.package, "package file: all three payloads");
  // allow_extra_args(false) makes each --to take a single value; several targets need --to
  // repeated, each appended to toList.
  write->add_option("--to", options.toList,
                    "tcp:HOST:PORT or serial:DEVICE[:BAUD]; default: the link the window uses (Pictavo.ini).\n"
                    "Given more than once: every one of them, at once")
      ->allow_extra_args(false);
  write->add_option("--targets", options.targetsFile, "file of targets: one a line, a name may follow; # comments");
  // The default 0 means all targets at once; any nonzero value turns on station mode.
  write->add_option("--parallel", options.parallel, "targets written at once (default: all)");
  write->add_option("--retries", options.retries, "further attempts of a failed target, from its failed payload");
  write->add_option("--report", options.reportFile, "append one JSON line per target as it ends");
  write->add_option("--skip-verified", options.skipVerified, "a former report: leave out targets it shows verified");
  write->footer("Example:\n  pictavo write --package all.bin --to tcp:127.0.0.1:47110\n"
                "  pictavo write --user user.bin --to serial:/dev/ttyUSB0:115200\n"
                "  pictavo write --package all.bin --targets line3.txt --retries 1 --report line3.jsonl\n"
                "  pictavo write --package all.bin --targets line3.txt --skip-verified line3.jsonl");

  // All subcommands bind --json to the same flag, which works because only one subcommand is ever
  // parsed.
  for (CLI::App* command : {pack, unpack, inspect, check, write}) {
    command->add_flag("--json", options.json, "print one JSON report on standard output");
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    Fail(kBadUsage, "bad usage", e.what());
    std::fprintf(stderr, "Run 'pictavo --help' or 'pictavo SUBCOMMAND --help' for how to use it.\n");
    return kBadUsage;
  }

  // A single --to goes to options.to for the one-terminal writer; more than one makes StationMode
  // true.
  if (options.toList.size() == 1) options.to = options.toList.front();
  try {
    if (pack->parsed()) return RunPack(options);
    if (unpack->parsed()) return RunUnpack(options);
    if (inspect->parsed()) return RunInspect(options);
    if (check->parsed()) return RunCheck(options);
    // Only write is left here; station options or several targets send it to RunStation, otherwise
    // RunWrite handles one terminal.
    return options.StationMode() ? RunStation(options) : RunWrite(options);
  } catch (const std::bad_alloc&) {
    return Fail(1, "pictavo", "out of memory");
  } catch (const std::exception& e) {
    return Fail(1, "pictavo", e.what());
  }
}
