// staging.h: an update under way: confirmed blocks placed by index, committed only when whole.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "payloads.h"

namespace terminal {

struct CommitItem {
  int payload;
  std::vector<std::uint8_t> bytes;
};

class Staging {
 public:
  bool open() const { return open_; }
  void Begin();
  void Abandon();

  // Places a confirmed block of payload at index x 524,288. Gives 1, or 0 and why.
  int Place(int payload, std::uint32_t index, const std::uint8_t* data, std::uint32_t length, std::string& why);

  // A block command of payload failed: the payload cannot be whole, so this update will not commit it.
  void MarkFailed(int payload, const std::string& why);

  // Ends the update. Payloads with blocks 0..n-1 (each but the last of 524,288 bytes) that pass their
  // rules go to commit; the others are listed in rejected with the reason.
  struct Outcome {
    std::vector<CommitItem> commit;
    std::vector<std::string> rejected;
  };
  Outcome Finish();

 private:
  struct Staged {
    std::vector<std::uint8_t> bytes;
    std::map<std::uint32_t, std::uint32_t> blocks;  // index -> length
    std::string failed;
  };
  bool open_ = false;
  Staged staged_[kPayloadCount];
};

}  // namespace terminal
