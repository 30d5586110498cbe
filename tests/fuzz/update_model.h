// update_model.h: what the terminal's content must be, worked out from the answers it gave: the blocks
// it said it placed, and the commit rule of protocol.md (blocks 0..n-1, all but the last of 524,288
// bytes, no failed block command, the payload's own check). The terminal fuzz target compares the
// output folder against it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace fuzz {

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class UpdateModel {
 public:
  static constexpr int kPayloads = 3;  // user image, start image, screen set (the terminal's order)

  bool open() const { return open_; }
  int updatesEnded() const { return updatesEnded_; }

  void Begin() {
    Abandon();
    open_ = true;
  }

  // The update ends without a commit (new session, goodbye, broken link, idle, a new 129/0).
  void Abandon() {
    if (open_) ++updatesEnded_;
    open_ = false;
    for (Staged& s : staged_) s = Staged();
  }

  // A block command got an answer: result 1 placed block (null: which block the terminal holds is not
  // known here), any other result fails the payload for this update.
  void BlockCommand(int payload, std::uint32_t index, std::uint32_t result, const Bytes& block) {
    Staged& s = staged_[payload];
    if (result != 1) {
      s.failed = true;
      return;
    }
    if (!block) s.unknown = true;
    s.blocks[index] = block;
  }

  // The commit of the open update was answered with result: gives false when the answer does not
  // follow the rule. content() then holds what each payload file must hold.
  bool End(std::uint32_t result) {
    bool anyRejected = false;
    bool anyUnknown = false;
    std::optional<std::vector<std::uint8_t>> next[kPayloads];
    for (int p = 0; p < kPayloads; ++p) {
      const Staged& s = staged_[p];
      if (s.unknown) anyUnknown = true;
      if (s.blocks.empty() && !s.failed) continue;
      std::vector<std::uint8_t> whole;
      if (!s.failed && !s.unknown && Whole(s, whole) && Passes(p, whole)) {
        next[p] = std::move(whole);
      } else if (!s.unknown) {
        anyRejected = true;
      }
    }
    open_ = false;
    ++updatesEnded_;
    for (int p = 0; p < kPayloads; ++p) {
      if (staged_[p].unknown) {
        known_[p] = false;
      } else if (next[p]) {
        content_[p] = std::move(next[p]);
      }
      staged_[p] = Staged();
    }
    if (anyUnknown) return result == 1 || result == 6;
    return result == (anyRejected ? 6u : 1u);
  }

  // False when a block the model cannot name went into this payload: its file is not checked then.
  bool known(int payload) const { return known_[payload]; }
  // What the payload's file holds; no value: no file.
  const std::optional<std::vector<std::uint8_t>>& content(int payload) const { return content_[payload]; }

 private:
  struct Staged {
    std::map<std::uint32_t, Bytes> blocks;
    bool failed = false;
    bool unknown = false;
  };

  static bool Whole(const Staged& s, std::vector<std::uint8_t>& whole) {
    std::uint32_t expect = 0;
    for (const auto& [index, block] : s.blocks) {
      if (index != expect++ || whole.size() % 524288 != 0) return false;
      whole.insert(whole.end(), block->begin(), block->end());
    }
    return true;
  }

  static bool Passes(int payload, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return false;
    if (payload == 1) return bytes.size() == 154624;
    if (payload == 2) {
      if (bytes.size() % 51200 != 0) return false;
      for (std::size_t at = 0; at < bytes.size(); at += 51200) {
        const bool jpeg = bytes[at] == 0xFF && bytes[at + 1] == 0xD8;
        bool empty = true;
        for (std::size_t i = at; i < at + 51200 && empty; ++i) empty = bytes[i] == 0xFF;
        if (!jpeg && !empty) return false;
      }
    }
    return true;
  }

  bool open_ = false;
  int updatesEnded_ = 0;
  Staged staged_[kPayloads];
  std::optional<std::vector<std::uint8_t>> content_[kPayloads];
  bool known_[kPayloads] = {true, true, true};
};

}  // namespace fuzz
