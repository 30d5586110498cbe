// station_job.cpp: one target's attempts, its read-back and the seat that turns block progress into
// the percentage of the whole content.
#include "cli/station_job.h"

#include <chrono>

#include "cli/progress_link.h"
#include "engine/upload.h"

namespace pictavo::cli {

namespace {

// Passed to the content query as its wait for the terminal's answer.
constexpr unsigned long kReadBackTimeout = 9000;

// Block progress of one payload as the percentage of everything this target gets.
class StationSeat : public UploadSeat {
 public:
  // A total of 0 becomes 1 so Show never divides by zero. link_ turns the progress window's
  // percentage of the current block into bytes.
  StationSeat(TargetObserver& observer, std::int64_t doneBefore, std::int64_t total, std::string state)
      : observer_(observer), base_(doneBefore), total_(total > 0 ? total : 1), state_(std::move(state)),
        link_([this](int percent) { Show(blockBase_ + blockLength_ * percent / 100); }) {}

  void Starting(int, const char*) override { Show(0); }
  void LinkOpened() override { Show(blockBase_); }
  // The block's length is noted when it starts, and BlockEnded adds it to blockBase_ once the
  // block is confirmed.
  void BlockStarting(std::int32_t blockLength, std::int32_t) override { blockLength_ = blockLength; }
  void BlockEnded() override {
    blockBase_ += blockLength_;
    Show(blockBase_);
  }
  WindowHandle ProgressWindow() override { return link_.handle(); }

 private:
  void Show(std::int64_t done) {
    // Worked example: 400 bytes done before this payload, out of 1000 in total, with blockBase_
    // 100, block length 200 and the link reporting 50, gives done = 100 + 200*50/100 = 200. The
    // percentage is then (400+200)*100/1000 = 60.
    observer_.Show(state_, static_cast<int>((base_ + done) * 100 / total_));
  }

  TargetObserver& observer_;
  std::int64_t base_, total_;
  std::string state_;
  std::int64_t blockBase_ = 0, blockLength_ = 0;
  ProgressLink link_;
};

enum class ReadBack { Matches, Differs, Unknown, Failed };

// A link of its own for the content query; the terminal's id comes with the greeting's answer, which
// the query's answer follows. Gives the query's result (1 done, 3 unknown), -1 when no link opened.
long Probe(TerminalLibrary& library, TerminalContent& content, TargetResult& result) {
  long link = 0;
  // Opens its own link for the query and always disconnects it. The terminal id is taken even when
  // the query itself fails.
  if (OpenTerminalLink(library, link) != 1) return -1;
  const long answer = library.QueryTerminalContent(link, content, kReadBackTimeout);
  std::string id;
  if (library.GetTerminalId(link, id) == 1) result.terminalId = id;
  library.DisConnect(link);
  return answer;
}

// Asks the terminal what it holds; marks payloads it holds otherwise than meant as not committed.
ReadBack Verify(TerminalLibrary& library, const std::vector<StationPayload>& payloads, std::vector<bool>& committed,
                TargetResult& result) {
  TerminalContent content;
  const long answer = Probe(library, content, result);
  if (answer == -1) {
    result.reason = "read-back: the link to the terminal could not be opened";
    return ReadBack::Failed;
  }
  if (answer == 3) {
    result.reason = "the terminal cannot report what it holds (an older terminal)";
    return ReadBack::Unknown;
  }
  if (answer != 1) {
    result.reason = "read-back: the terminal did not answer the content query";
    return ReadBack::Failed;
  }
  std::string differs;
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    const StationPayload& p = payloads[i];
    const PayloadInfo* info = FindPayload(p.kind);
    const TerminalHeld* held = nullptr;
    // When several held entries share a block command, the last one wins. A payload that is absent
    // from the answer counts as differing.
    for (const TerminalHeld& h : content.payloads) {
      if (h.blockCommand == info->blockCommand) held = &h;
    }
    if (held != nullptr && held->held && held->length == static_cast<std::uint32_t>(p.view.length) &&
        held->crc == p.crc) {
      continue;
    }
    // Marking the payload uncommitted and taking back its count and bytes makes the next attempt
    // rewrite only this payload, and keeps payloadsWritten equal to what the terminal holds.
    committed[i] = false;
    --result.payloadsWritten;
    result.bytes -= p.view.length;
    differs += std::string(differs.empty() ? "" : ", ") + info->name;
  }
  if (differs.empty()) return ReadBack::Matches;
  result.reason = "read-back: the terminal holds other content than was written (" + differs + ")";
  return ReadBack::Differs;
}

}  // namespace

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Verified: return "verified";
    case Verdict::NotVerified: return "not verified";
    case Verdict::Failed: default: return "failed";
  }
}

TargetResult RunTarget(TerminalLibrary& library, const std::vector<StationPayload>& payloads, int retries,
                       TargetObserver& observer) {
  const auto started = std::chrono::steady_clock::now();
  TargetResult result;
  std::int64_t total = 0;
  for (const StationPayload& p : payloads) total += p.view.length;
  std::vector<bool> committed(payloads.size(), false);
  bool everOpened = false;
  // retries 2 gives up to 3 attempts. The reason is cleared each time, so only the last attempt's
  // reason survives.
  for (int attempt = 0; attempt <= retries; ++attempt) {
    result.attempts = attempt + 1;
    result.reason.clear();
    bool failed = false;
    std::int64_t done = 0;
    for (std::size_t i = 0; i < payloads.size() && !failed; ++i) {
      const StationPayload& p = payloads[i];
      // A committed payload is skipped, but its bytes still count into done, so the percentage
      // carries on from where earlier attempts stopped.
      if (committed[i]) {
        done += p.view.length;
        continue;
      }
      const std::string state = std::string("writing the ") + FindPayload(p.kind)->name +
                                (attempt > 0 ? " (retry " + std::to_string(attempt) + ")" : "");
      StationSeat seat(observer, done, total, state);
      UploadReport upload = UploadSharedPayload(library, p.kind, p.view, seat);
      // Any outcome other than OpenFailed means a link did open at some point, even if the write
      // then failed.
      everOpened = everOpened || upload.outcome != UploadOutcome::OpenFailed;
      if (upload.outcome != UploadOutcome::Done) {
        result.reason = std::string(FindPayload(p.kind)->name) + ": " + upload.reason;
        failed = true;
        break;
      }
      committed[i] = true;
      ++result.payloadsWritten;
      result.bytes += p.view.length;
      done += p.view.length;
    }
    // A failed write goes straight to the next attempt, with no read-back.
    if (failed) continue;
    observer.Show("reading back", 100);
    const ReadBack check = Verify(library, payloads, committed, result);
    // A Differs or Failed read-back leaves the verdict Failed and loops on. After a Failed
    // read-back every payload is still committed, so the next attempt writes nothing and only
    // reads back again.
    if (check == ReadBack::Matches || check == ReadBack::Unknown) {
      result.verdict = check == ReadBack::Matches ? Verdict::Verified : Verdict::NotVerified;
      break;
    }
    everOpened = everOpened || check != ReadBack::Failed;
  }
  // neverOpened is set only for a failure where no upload and no read-back ever opened a link.
  result.neverOpened = result.verdict == Verdict::Failed && !everOpened;
  if (result.verdict == Verdict::Failed && everOpened && result.terminalId.empty()) {
    // Which terminal failed is worth a round trip, when one answers.
    TerminalContent ignored;
    Probe(library, ignored, result);
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // A failed target ends its line with no percentage figure.
  observer.Show(VerdictName(result.verdict), result.verdict == Verdict::Failed ? -1 : 100);
  return result;
}

}  // namespace pictavo::cli
