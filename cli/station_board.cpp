// station_board.cpp: drawing the station's per-target lines.
#include "cli/station_board.h"

#include <cstdio>

namespace pictavo::cli {

namespace {
// A terminal redraw costs a screenful of bytes: at most ten a second, whatever the targets report.
constexpr auto kRedrawGap = std::chrono::milliseconds(100);
}  // namespace

// Every target starts as "waiting" at 0%, and width_ ends up as the longest name, so the
// percentage column starts at the same place on every line.
StationBoard::StationBoard(std::vector<std::string> names, bool live, bool quiet)
    : names_(std::move(names)), states_(names_.size(), "waiting"), percents_(names_.size(), 0), live_(live),
      quiet_(quiet) {
  for (const std::string& name : names_) width_ = name.size() > width_ ? name.size() : width_;
}

void StationBoard::Show(std::size_t index, const std::string& state, int percent) {
  std::lock_guard<std::mutex> guard(lock_);
  // With quiet set nothing is shown at all, and an index past the names is dropped without
  // drawing.
  if (quiet_ || index >= names_.size()) return;
  const bool changed = states_[index] != state;
  states_[index] = state;
  percents_[index] = percent;
  // Without a terminal, only a change of state prints a line, so updates that change just the
  // percentage stay silent. In live mode a change of state forces a redraw that skips the
  // throttle.
  if (!live_) {
    if (changed) {
      std::fprintf(stderr, "pictavo: %s: %s\n", names_[index].c_str(), state.c_str());
      std::fflush(stderr);
    }
    return;
  }
  DrawLocked(changed);
}

void StationBoard::DrawLocked(bool force) {
  const auto now = std::chrono::steady_clock::now();
  // An unforced redraw within 100 ms of the last one is skipped. The very first draw always
  // happens.
  if (!force && drawn_ && now - lastDraw_ < kRedrawGap) return;
  lastDraw_ = now;
  std::string out;
  // After the first draw, the ANSI cursor-up sequence moves back over the board's lines, one per
  // name, so the board is rewritten in place instead of scrolling.
  if (drawn_) out += "\x1b[" + std::to_string(names_.size()) + "A";
  for (std::size_t i = 0; i < names_.size(); ++i) {
    char figure[16] = "    ";
    // A negative percent leaves four blanks in place of the figure. The trailing "\x1b[K" clears
    // whatever a longer earlier line left on the row.
    if (percents_[i] >= 0) std::snprintf(figure, sizeof figure, "%3d%%", percents_[i]);
    out += "\r" + names_[i] + std::string(width_ - names_[i].size(), ' ') + "  " + figure + "  " + states_[i] +
           "\x1b[K\n";
  }
  drawn_ = true;
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
}

void StationBoard::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!quiet_ && live_) DrawLocked(true);
}

}  // namespace pictavo::cli
