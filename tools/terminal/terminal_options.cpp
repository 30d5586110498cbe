// terminal_options.cpp: parsing the command line and the help text.
#include "terminal_options.h"

#include <cstdlib>

namespace terminal {

// The defaults this text states (port 47110, 5,000 ms timeouts, 256 connections, 256 MiB) repeat
// the TerminalOptions initializers, so a change to one needs the same change to the other.
const char* TerminalUsage() {
  return "Usage: pictavo-terminal [options]\n"
         "A reference terminal: receives updates from the terminal library over TCP or a serial line,\n"
         "stores what it commits in an output folder and can inject faults.\n"
         "\n"
         "Link:\n"
         "  --host ADDR            listen address (default 127.0.0.1)\n"
         "  --port N               TCP port (default 47110); 0 picks a free one. The terminal prints\n"
         "                         \"listening on ADDR:PORT\" on stdout once it listens.\n"
         "  --serial DEVICE        serve a serial device (such as a pty) instead of TCP; prints\n"
         "                         \"serving DEVICE\" on stdout\n"
         "  --baud N               baud rate of --serial (default 115200; a pty ignores it)\n"
         "  --rate BYTES           hold each direction to BYTES per second (emulates a slow line)\n"
         "  --once                 exit when the first connection ends (serial: when the first session\n"
         "                         says goodbye or the device fails)\n"
         "\n"
         "Limits (each connection is served on its own; one update is open at a time):\n"
         "  --greeting-timeout MS  drop a connection that sends no greeting or command within MS\n"
         "                         (default 5000)\n"
         "  --idle-timeout MS      drop a connection when nothing arrives for MS, giving up its update\n"
         "                         (default 60000; serial: only the update is given up)\n"
         "  --min-rate BYTES       give up an open update whose connection brings fewer than BYTES of\n"
         "                         new block data a second over a window (default 1024; 0: no floor;\n"
         "                         at most --rate / 4)\n"
         "  --min-rate-window MS   the window of --min-rate (default 10000)\n"
         "  --send-timeout MS      drop a connection that takes no answer for MS (default 5000)\n"
         "  --max-connections N    connections served at once (default 256); at the limit the one open\n"
         "                         longest without an update makes room, else a new one is closed\n"
         "  --max-memory MIB       memory for received blocks and the open update (default 256)\n"
         "\n"
         "Content:\n"
         "  --out DIR              output folder (default terminal-out): user-image.bin, start-image.bin\n"
         "                         (start-image.bmp when it holds a bitmap), screen-set.bin,\n"
         "                         screen-NN.jpg, manifest.txt, preview.html\n"
         "  --quiet                log errors only\n"
         "  --id TEXT              the id it names itself by in the greeting's answer (default\n"
         "                         tcp-PORT, or serial-NAME after the device's file name)\n"
         "  --legacy               behave as a terminal from before ids: no id in the greeting's\n"
         "                         answer, the content query (command 200) answered as unknown (3)\n"
         "  --no-compression       do not offer to take deflated data (as a terminal that predates it)\n"
         "\n"
         "Faults (each fires once in the terminal's life; N counts from 1 since start):\n"
         "  --corrupt SEL          flip one bit in the payload of the selected received frame\n"
         "                         (counts frames that carry a payload: data, command)\n"
         "  --drop SEL             discard the selected received frame, as if the line lost it\n"
         "  --silent-at SEL        from the selected received frame on, answer nothing (that connection)\n"
         "  --silent-after BYTES   answer nothing after BYTES received on a connection\n"
         "  --drop-after BYTES     close the connection after BYTES received on it\n"
         "  --refuse CODE[:N]      answer command CODE with failure without carrying it out\n"
         "                         (its Nth occurrence, or every one)\n"
         "  --drop-reply CODE[:N]  carry out command CODE but lose its answer; a repeat of the\n"
         "                         request gets the answer (Nth occurrence, or every one)\n"
         "  --alter-commit         commit the first update with the last byte of each payload\n"
         "                         inverted: stored content that differs from what was sent\n"
         "  --damage-left-over     flip one bit of the first block kept from an abandoned update, so\n"
         "                         a write started again must not reuse it\n"
         "  SEL is data:N, command:CODE[:N], poll:N, hello:N or any:N.\n"
         "\n"
         "  --help                 this text\n"
         "  --version              the version of this build\n"
         "Exit status: 0 after --once or a stop signal, 1 on a bad command line, 2 when the link or the\n"
         "output folder cannot be set up.\n";
}

namespace {

// Takes only 1 to 12 plain decimal digits, with no sign or spaces, which keeps strtoull far below
// 64-bit overflow (999,999,999,999 at most); leading zeros pass, so "0080" reads as 80.
int Unsigned(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  value = std::strtoull(text.c_str(), nullptr, 10);
  // value is written even when it is over max, e.g. "70000" for a port gives 0 with value 70000;
  // callers must act on the result, not the value.
  return value <= max ? 1 : 0;
}

}  // namespace

int ParseTerminalOptions(const std::vector<std::string>& args, TerminalOptions& o, std::string& why) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help and version stop parsing at once, but only when they are reached: in "--port x --help"
    // the bad port returns 0 first.
    if (arg == "--help" || arg == "-h") return 2;
    if (arg == "--version") return 3;
    if (arg == "--once") {
      o.once = true;
      continue;
    }
    if (arg == "--quiet") {
      o.quiet = true;
      continue;
    }
    if (arg == "--legacy" || arg == "--alter-commit" || arg == "--damage-left-over") {
      (arg == "--legacy" ? o.legacy : arg == "--alter-commit" ? o.alterCommit : o.damageLeftOver) = true;
      continue;
    }
    if (arg == "--no-compression") {
      o.inflate = false;
      continue;
    }
    // An option must be in this list to reach the value branches below; a branch for a name
    // missing here is never reached, because the name is refused as unknown.
    static const char* const kWithValue[] = {"--host", "--port", "--serial", "--baud", "--out", "--rate",
                                             "--idle-timeout", "--greeting-timeout", "--min-rate",
                                             "--min-rate-window", "--send-timeout", "--max-connections",
                                             "--max-memory", "--silent-after", "--drop-after", "--corrupt",
                                             "--drop", "--silent-at", "--refuse", "--drop-reply", "--id"};
    bool known = false;
    // The short-circuit stops comparing once a match is found.
    for (const char* name : kWithValue) known = known || arg == name;
    if (!known) {
      why = "unknown option '" + arg + "'";
      return 0;
    }
    // An option given last, with no value after it, is refused.
    if (i + 1 >= args.size()) {
      why = arg + " needs a value";
      return 0;
    }
    // ++i consumes the value so the loop skips it; a value that looks like an option is still
    // taken, so "--out --quiet" sets the folder to "--quiet".
    const std::string& value = args[++i];
    std::uint64_t n = 0;
    bool ok = true;
    if (arg == "--host") {
      o.host = value;
    } else if (arg == "--port") {
      // 0 is allowed, which the help text describes as picking a free port.
      ok = Unsigned(value, 65535, n);
      o.port = static_cast<std::uint16_t>(n);
    } else if (arg == "--serial") {
      o.serialDevice = value;
    } else if (arg == "--baud") {
      // From 110 to 4,000,000; an out-of-range number is stored, but parsing returns 0 below.
      ok = Unsigned(value, 4000000, n) && n >= 110;
      o.baud = static_cast<std::uint32_t>(n);
    } else if (arg == "--out") {
      o.outDir = value;
    } else if (arg == "--rate") {
      // 0 passes and means no limit.
      ok = Unsigned(value, 1000000000, n);
      o.rateBytesPerSecond = static_cast<std::uint32_t>(n);
    } else if (arg == "--idle-timeout") {
      // The timeouts accept 1 ms to 86,400,000 ms (one day); 0 is refused.
      ok = Unsigned(value, 86400000, n) && n > 0;
      o.idleTimeoutMs = static_cast<std::uint32_t>(n);
    } else if (arg == "--greeting-timeout") {
      ok = Unsigned(value, 86400000, n) && n > 0;
      o.greetingTimeoutMs = static_cast<std::uint32_t>(n);
    } else if (arg == "--min-rate") {
      // 0 passes and turns the floor off; the help text's limit of --rate / 4 is not checked here.
      ok = Unsigned(value, 1000000000, n);
      o.minRateBytesPerSecond = static_cast<std::uint32_t>(n);
    } else if (arg == "--min-rate-window") {
      // The window must be at least 100 ms.
      ok = Unsigned(value, 86400000, n) && n >= 100;
      o.minRateWindowMs = static_cast<std::uint32_t>(n);
    } else if (arg == "--send-timeout") {
      ok = Unsigned(value, 86400000, n) && n > 0;
      o.sendTimeoutMs = static_cast<std::uint32_t>(n);
    } else if (arg == "--max-connections") {
      ok = Unsigned(value, 100000, n) && n > 0;
      o.maxConnections = static_cast<std::uint32_t>(n);
    } else if (arg == "--max-memory") {
      // 1 to 1,048,576 MiB.
      ok = Unsigned(value, 1u << 20, n) && n > 0;
      o.maxMemoryMiB = static_cast<std::uint32_t>(n);
    } else if (arg == "--silent-after") {
      // ~0ull >> 1 is 2^63 - 1, but the 12-digit cap in Unsigned binds first, so the most accepted
      // is 999,999,999,999.
      ok = Unsigned(value, ~0ull >> 1, n) && n > 0;
      o.faults.silentAfterBytes = n;
    } else if (arg == "--drop-after") {
      ok = Unsigned(value, ~0ull >> 1, n) && n > 0;
      o.faults.dropAfterBytes = n;
    } else if (arg == "--corrupt") {
      // The selector parsers write why themselves, and the direct return keeps the general message
      // below from replacing it.
      if (!ParseFrameSelector(value, o.faults.corrupt, why)) return 0;
    } else if (arg == "--drop") {
      if (!ParseFrameSelector(value, o.faults.drop, why)) return 0;
    } else if (arg == "--silent-at") {
      if (!ParseFrameSelector(value, o.faults.silentAt, why)) return 0;
    } else if (arg == "--id") {
      // It travels in the greeting's answer and is printed by the station: short, one plain line.
      ok = !value.empty() && value.size() <= 64 && value.find_first_of("\r\n\t") == std::string::npos;
      // Stored even when it breaks the rule; the !ok check below then rejects the command line.
      o.id = value;
    } else if (arg == "--refuse") {
      if (!ParseCommandSelector(value, o.faults.refuse, why)) return 0;
    } else if (arg == "--drop-reply") {
      if (!ParseCommandSelector(value, o.faults.dropReply, why)) return 0;
    }
    // e.g. "--max-connections 0" gives "'0' is not a valid value for --max-connections".
    if (!ok) {
      why = "'" + value + "' is not a valid value for " + arg;
      return 0;
    }
  }
  // A repeated plain option such as --port keeps its last value.
  return 1;
}

std::string TerminalId(const TerminalOptions& options, std::uint16_t boundPort) {
  // An explicit --id wins over both defaults.
  if (!options.id.empty()) return options.id;
  if (options.serialDevice.empty()) return "tcp-" + std::to_string(boundPort);
  // Both slash kinds are looked for, so "/dev/pts/3" gives "serial-3", "C:\\dev\\ttyS1" gives
  // "serial-ttyS1", and "COM3" stays "serial-COM3".
  const std::size_t slash = options.serialDevice.find_last_of("/\\");
  return "serial-" + (slash == std::string::npos ? options.serialDevice : options.serialDevice.substr(slash + 1));
}

}  // namespace terminal
