// content_store.h: the terminal's committed content in its output folder, with manifest and preview.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "content_answer.h"
#include "payload_summary.h"
#include "staging.h"

namespace terminal {

// Files: user-image.bin, start-image.bin (and start-image.bmp when it holds a bitmap), screen-set.bin
// and screen-NN.jpg per filled slot, manifest.txt (lengths, CRC-32s, a line per update), preview.html.
// Not thread-safe: the terminal reaches it through its one update slot, under that slot's lock.
class ContentStore {
 public:
  // The manifest keeps the last kHistoryKept update lines; lines are appended until it would hold
  // kHistoryLimit, and then it is rewritten with the last kHistoryKept.
  static constexpr std::size_t kHistoryKept = 100;
  static constexpr std::size_t kHistoryLimit = 150;

  // Creates the folder when missing and takes up the content and update history already there.
  // Fails (0 and why) when the folder cannot be made or written, or a folder stands where one of
  // its files belongs.
  int Open(const std::string& dir, std::string& why);

  // Replaces the files of the given payloads and adds "update N: text" to the manifest in one step:
  // on failure every file, the manifest included, is left byte for byte as it was. Gives N, or 0 and why.
  int Commit(const std::vector<CommitItem>& items, const std::string& text, std::string& why);

  // Appends "update N: text" to the manifest; gives N, or 0 when the manifest could not be written
  // (the reason goes to the log).
  int RecordUpdate(const std::string& text);

  const std::string& dir() const { return dir_; }

  // What it holds now: each payload's length and CRC-32, and the number of the last committed update.
  qorva::ContentAnswer Answer() const;

 private:
  using Content = std::vector<PayloadSummary>;

  std::string Path(const std::string& name) const;
  std::string ManifestText(const Content& content, const std::deque<std::string>& history) const;
  int Rewrite(const std::deque<std::string>& history, std::string& why);

  std::string dir_;
  Content held_ = Content(kPayloadCount);
  std::deque<std::string> history_;
  int lastNumber_ = 0;
  int lastCommitted_ = 0;
};

}  // namespace terminal
