// station_command.cpp: write to many terminals at once: the content loaded and checked once and held
// read-only for every target, a thread per target being written, each read back; a report line per
// target as it ends, a summary table, and an exit code that is 0 only when every target is verified.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <set>
#include <thread>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/payload_facts.h"
#include "cli/station_board.h"
#include "cli/station_job.h"
#include "cli/station_report.h"
#include "cli/station_targets.h"
#include "crc32.h"

namespace pictavo::cli {

namespace {

class BoardObserver : public TargetObserver {
 public:
  // index is the target's position in the board's names, which hold only the pending targets. It
  // is not the target's position in the full target list.
  BoardObserver(StationBoard& board, std::size_t index) : board_(board), index_(index) {}
  void Show(const std::string& state, int percent) override { board_.Show(index_, state, percent); }

 private:
  StationBoard& board_;
  std::size_t index_;
};

// Uses the reentrant gmtime_r/gmtime_s because worker threads build report entries at the same
// time; the result is an ISO 8601 UTC stamp ending in Z.
std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// One row per target: the same object is appended to the --report file as the target ends, and
// goes into the summary table and the JSON report.
nlohmann::json Entry(const StationTarget& target, const TargetResult& r, std::size_t payloadCount) {
  return {{"target", target.text},
          {"name", target.name},
          {"terminal_id", r.terminalId},
          {"result", VerdictName(r.verdict)},
          {"verified", r.verdict == Verdict::Verified},
          {"payloads_written", r.payloadsWritten},
          {"payloads", payloadCount},
          {"bytes", r.bytes},
          {"seconds", r.seconds},
          {"attempts", r.attempts},
          {"reason", r.reason},
          {"ended", UtcNow()}};
}

void PrintSummary(const nlohmann::json& rows) {
  // Starts at 6, the length of the "target" heading, so the name column is never narrower than its
  // heading.
  std::size_t width = 6;
  for (const auto& row : rows) width = std::max(width, row["name"].get<std::string>().size());
  std::printf("%-*s  %-16s  %-8s  %10s  %8s  %-12s  %s\n", static_cast<int>(width), "target", "terminal id",
              "payloads", "bytes", "seconds", "result", "reason");
  for (const auto& row : rows) {
    const std::string payloads =
        std::to_string(row["payloads_written"].get<int>()) + "/" + std::to_string(row["payloads"].get<int>());
    std::printf("%-*s  %-16s  %-8s  %10lld  %8.2f  %-12s  %s\n", static_cast<int>(width),
                row["name"].get<std::string>().c_str(),
                row["terminal_id"].get<std::string>().empty() ? "-" : row["terminal_id"].get<std::string>().c_str(),
                payloads.c_str(), row["bytes"].get<long long>(), row["seconds"].get<double>(),
                row["result"].get<std::string>().c_str(), row["reason"].get<std::string>().c_str());
  }
}

}  // namespace

int RunStation(const CommandOptions& options) {
  const SourcePaths& paths = options.sources;
  nlohmann::json report = {{"command", "write"}, {"inputs", InputsJson(paths)}};
  // Every exit goes through done, which under --json prints the report built so far together with
  // the code.
  auto done = [&](int code) { return options.json ? PrintJson(report, code) : code; };
  std::string why;
  if (!CheckWriteSources(paths, why)) return done(Fail(kBadUsage, "write", why));
  if (options.parallel < 0 || options.retries < 0) {
    return done(Fail(kBadUsage, "write", "--parallel and --retries take a number of 0 or more"));
  }
  std::vector<StationTarget> targets;
  if (!CollectStationTargets(options.toList, options.targetsFile, targets, why)) {
    return done(Fail(kBadUsage, "targets", why));
  }
  std::set<std::string> verifiedBefore;
  // verifiedBefore holds the exact target texts of earlier verified rows. Those targets are
  // neither written nor given a thread.
  if (!options.skipVerified.empty() && !ReadVerifiedTargets(options.skipVerified, verifiedBefore, why)) {
    return done(Fail(kBadInput, "--skip-verified", why));
  }

  // The content, once: every target's uploads send from these bytes, which nothing changes until the
  // last target ends.
  auto loaded = std::make_unique<ImagePackage>();
  int loadCode = LoadReported(*loaded, paths);
  if (loadCode != kDone) return done(loadCode);
  // The package is moved behind a pointer to const, so nothing after this line can change the
  // bytes that every payload view points into while threads read them.
  const std::unique_ptr<const ImagePackage> package(std::move(loaded));
  const std::vector<int> kinds = KindsToWrite(paths);
  std::vector<StationPayload> payloads;
  for (int kind : kinds) {
    StationPayload p;
    p.kind = kind;
    p.view = ViewPayload(*package, kind);
    // A payload with a length but no bytes stops the run before any terminal is touched.
    if (p.view.bytes == nullptr && p.view.length > 0) return done(Fail(kBadInput, FindPayload(kind)->name, "no bytes loaded"));
    // The CRC-32 is computed once here, and each target's read-back compares what the terminal
    // holds against it.
    p.crc = qorva::Crc32(p.view.bytes, static_cast<std::size_t>(p.view.length));
    payloads.push_back(p);
  }
  report["payloads"] = PayloadSummary(*package, kinds);

  StationReport reportFile;
  if (!options.reportFile.empty() && !reportFile.Open(options.reportFile, why)) {
    return done(Fail(kOutputFailed, "--report", why));
  }

  // The targets to write now, each with a settings file that points the library at it.
  std::vector<std::size_t> pending;
  // settings is indexed by position in the full target list. Skipped targets keep a null entry,
  // which the workers never reach because they only take indexes from pending.
  std::vector<std::unique_ptr<LinkSettingsFile>> settings(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (verifiedBefore.count(targets[i].text) != 0) continue;
    settings[i] = std::make_unique<LinkSettingsFile>();
    // A failure here ends the run before a single thread starts, so no terminal is partly written.
    if (settings[i]->path().empty() || !WriteLinkSettings(settings[i]->path(), targets[i].link)) {
      return done(Fail(kOutputFailed, "link settings", "no temporary settings file could be written"));
    }
    pending.push_back(i);
  }

  std::vector<std::string> names;
  for (std::size_t i : pending) names.push_back(targets[i].name);
  StationBoard board(names, StderrIsTerminal(), options.json);
  // results is indexed by target position, and each worker writes only the entry of the target it
  // claimed, so the vector needs no lock.
  std::vector<TargetResult> results(targets.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> reportBroken{false};
  auto work = [&] {
    // Each thread claims the next unclaimed slot from the atomic counter until every pending
    // target has been taken. A slow terminal therefore holds up only its own thread.
    for (std::size_t slot = next++; slot < pending.size(); slot = next++) {
      const std::size_t i = pending[slot];
      BoardObserver observer(board, slot);
      TargetResult& result = results[i];
      // An exception from creating the library or from RunTarget becomes a failed result for this
      // target alone, and the other threads carry on.
      try {
        std::unique_ptr<TerminalLibrary> library = MakeQorvaTerminalLibrary(settings[i]->path().c_str());
        result = RunTarget(*library, payloads, options.retries, observer);
      } catch (const std::exception& e) {
        result = TargetResult();
        result.reason = std::string("internal failure: ") + e.what();
        observer.Show("failed", -1);
      }
      std::string failure;
      // The line is appended as soon as the target ends, so a run cut off midway still leaves the
      // finished targets on disk.
      if (!reportFile.Append(Entry(targets[i], result, payloads.size()), failure)) {
        // exchange lets only the first failing thread print the error. Later failures stay silent,
        // but the flag remains set for the exit code.
        if (!reportBroken.exchange(true)) Fail(kOutputFailed, "--report", failure);
      }
    }
  };
  // --parallel 0 means one thread per pending target. For example, with 5 pending targets,
  // --parallel 2 gives 2 threads and --parallel 8 gives 5; with nothing pending no thread starts.
  const std::size_t want = options.parallel == 0 ? pending.size() : static_cast<std::size_t>(options.parallel);
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < std::min(want, pending.size()); ++t) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();
  // Called after every join, so the final draw shows each target's last state.
  board.Close();

  nlohmann::json rows = nlohmann::json::array();
  int failed = 0, unopened = 0, unverified = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // A skipped target gets a row marked verified and is counted as neither failed nor unverified.
    if (verifiedBefore.count(targets[i].text) != 0) {
      rows.push_back({{"target", targets[i].text}, {"name", targets[i].name}, {"terminal_id", ""},
                      {"result", "skipped"}, {"verified", true}, {"payloads_written", 0},
                      {"payloads", payloads.size()}, {"bytes", 0}, {"seconds", 0.0}, {"attempts", 0},
                      {"reason", "verified in " + options.skipVerified}});
      continue;
    }
    const TargetResult& r = results[i];
    rows.push_back(Entry(targets[i], r, payloads.size()));
    if (r.verdict == Verdict::NotVerified) ++unverified;
    // A failure where no link ever opened is counted apart from other failures, so it maps to its
    // own exit code.
    if (r.verdict == Verdict::Failed) ++(r.neverOpened ? unopened : failed);
  }
  report["targets"] = rows;
  if (!options.json) PrintSummary(rows);
  // Precedence runs failed, then unopened, then unverified. For example, one failed and two
  // unverified targets give kWriteFailed, and only unverified targets give kNotVerified.
  int code = failed > 0 ? kWriteFailed : unopened > 0 ? kLinkNotOpened : unverified > 0 ? kNotVerified : kDone;
  // A broken report file changes only an otherwise successful run, so it never hides a terminal's
  // failure code.
  if (code == kDone && reportBroken) code = kOutputFailed;
  return done(code);
}

}  // namespace pictavo::cli
