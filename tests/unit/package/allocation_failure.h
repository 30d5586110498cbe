// allocation_failure.h: makes the test program's allocations of one chosen size fail, as when memory
// runs out, so the loaders' answer to a refused allocation can be seen.
#pragma once
#include <cstddef>

namespace pictavo::test {

// While it lives, every operator new of exactly size bytes fails: the nothrow forms give null, the
// others throw std::bad_alloc. One at a time.
class FailAllocationsOf {
 public:
  explicit FailAllocationsOf(std::size_t size);
  ~FailAllocationsOf();
  FailAllocationsOf(const FailAllocationsOf&) = delete;
  FailAllocationsOf& operator=(const FailAllocationsOf&) = delete;
  // How many allocations were refused so far.
  int refused() const;
};

}  // namespace pictavo::test
