// clock.h: the one clock of the library and the terminal: milliseconds that only ever go forward.
#pragma once
#include <chrono>
#include <cstdint>

namespace qorva {

inline std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace qorva
