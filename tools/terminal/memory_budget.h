// memory_budget.h: one limit on the memory the terminal holds for received data, shared by every
// connection: blocks under way, blocks waiting for their command and the open update's staging.
#pragma once
#include <atomic>
#include <cstdint>

namespace terminal {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t limitBytes) : limit_(limitBytes) {}

  // Takes bytes from the budget; false, and nothing taken, when the budget would then hold more than
  // ceiling (at most the limit): a caller may be kept to a part of the budget.
  bool Take(std::uint64_t bytes, std::uint64_t ceiling) {
    if (ceiling > limit_) ceiling = limit_;
    std::uint64_t used = used_.load();
    do {
      if (bytes > ceiling || used > ceiling - bytes) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes));
    const std::uint64_t now = used + bytes;
    std::uint64_t peak = peak_.load();
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
    return true;
  }

  void Give(std::uint64_t bytes) { used_ -= bytes; }

  std::uint64_t limit() const { return limit_; }
  std::uint64_t used() const { return used_.load(); }
  std::uint64_t peak() const { return peak_.load(); }

 private:
  const std::uint64_t limit_;
  std::atomic<std::uint64_t> used_{0};
  std::atomic<std::uint64_t> peak_{0};
};

// Bytes held from a budget, given back when the holder lets go or ends.
class MemoryHold {
 public:
  MemoryHold() = default;
  MemoryHold(const MemoryHold&) = delete;
  MemoryHold& operator=(const MemoryHold&) = delete;
  MemoryHold(MemoryHold&& other) noexcept { *this = static_cast<MemoryHold&&>(other); }
  MemoryHold& operator=(MemoryHold&& other) noexcept {
    if (this != &other) {
      Release();
      budget_ = other.budget_;
      bytes_ = other.bytes_;
      other.budget_ = nullptr;
      other.bytes_ = 0;
    }
    return *this;
  }
  ~MemoryHold() { Release(); }

  // Lets go of what was held, then takes bytes; false (holding nothing) when the budget has no room
  // below ceiling.
  bool Take(MemoryBudget& budget, std::uint64_t bytes, std::uint64_t ceiling) {
    Release();
    if (!budget.Take(bytes, ceiling)) return false;
    budget_ = &budget;
    bytes_ = bytes;
    return true;
  }

  void Release() {
    if (budget_ != nullptr) budget_->Give(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
  }

 private:
  MemoryBudget* budget_ = nullptr;
  std::uint64_t bytes_ = 0;
};

}  // namespace terminal
