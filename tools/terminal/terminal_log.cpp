// terminal_log.cpp: timestamps lines and keeps lines of concurrent terminals (tests) whole.
#include "terminal_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace terminal {
namespace {

// Read without the lock; only the writing of a line is serialized.
std::atomic<bool> g_quiet{false};
std::mutex g_lock;

void Write(const char* kind, const std::string& text) {
  using namespace std::chrono;
  // Keeps the last 1,000,000 ms, so the stamp wraps every 1,000 seconds: 123,456,789 ms shows as
  // "[000456.789]".
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() % 1000000;
  // The lock spans the print and the flush, so lines from concurrent threads never interleave.
  std::lock_guard<std::mutex> guard(g_lock);
  std::fprintf(stderr, "pictavo-terminal [%06lld.%03lld] %s%s\n", static_cast<long long>(ms / 1000),
               static_cast<long long>(ms % 1000), kind, text.c_str());
  std::fflush(stderr);
}

}  // namespace

void SetLogQuiet(bool quiet) { g_quiet = quiet; }

void LogInfo(const std::string& text) {
  if (!g_quiet) Write("", text);
}

// Written even when quiet is set.
void LogError(const std::string& text) { Write("error: ", text); }

std::string HexText(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

}  // namespace terminal
