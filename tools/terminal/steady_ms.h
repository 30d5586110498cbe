// steady_ms.h: the terminal's clock for deadlines and limits: milliseconds that never go back.
#pragma once
#include <chrono>
#include <cstdint>

namespace terminal {

inline std::uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace terminal
