// allocation_failure.cpp: the program's operator new and delete, over malloc and free, refusing the
// size a FailAllocationsOf names.
#include "allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// A failing size of 0 refuses nothing. Both values are atomics, so allocations on any thread see
// the current setting.
std::atomic<std::size_t> failingSize{0};
std::atomic<int> refusedCount{0};

// Only an exact size match is refused. A zero-size request is turned into malloc(1), so new of 0
// bytes still yields a distinct block.
void* Allocate(std::size_t size) noexcept {
  std::size_t failing = failingSize.load();
  if (failing != 0 && size == failing) {
    ++refusedCount;
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}

// A refused size or a failed malloc both become std::bad_alloc for the throwing forms.
void* AllocateOrThrow(std::size_t size) {
  void* memory = Allocate(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

namespace pictavo::test {

// The count is reset before the size is set, so refused() counts only this object's refusals.
FailAllocationsOf::FailAllocationsOf(std::size_t size) {
  refusedCount = 0;
  failingSize = size;
}
// Resetting to 0 lets every size through again.
FailAllocationsOf::~FailAllocationsOf() { failingSize = 0; }
int FailAllocationsOf::refused() const { return refusedCount.load(); }

}  // namespace pictavo::test

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
// Every form of new takes its memory from malloc, so every form of delete frees it; the sized
// forms ignore the size.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
