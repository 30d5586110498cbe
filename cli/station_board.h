// station_board.h: the live view of a station run on standard error: one line per target with its
// percentage and state, redrawn in place on a terminal; otherwise a plain line per change of state.
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace pictavo::cli {

class StationBoard {
 public:
  // live: redraw in place (standard error is a terminal); quiet: show nothing (--json).
  StationBoard(std::vector<std::string> names, bool live, bool quiet);

  // From any thread. percent -1: no figure (a failure).
  void Show(std::size_t index, const std::string& state, int percent);
  // Draws the final state once more, so the last line stands below the board.
  void Close();

 private:
  void DrawLocked(bool force);

  std::mutex lock_;
  std::vector<std::string> names_;
  std::vector<std::string> states_;
  std::vector<int> percents_;
  bool live_, quiet_;
  bool drawn_ = false;
  std::size_t width_ = 0;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace pictavo::cli
