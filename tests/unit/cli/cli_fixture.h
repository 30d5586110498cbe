// cli_fixture.h: running the pictavo program in the tests, and the real source files it takes: JPEG
// screens made with libjpeg, a 24-bit bitmap, a user image.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_files.h"

namespace pictavo::clitest {

struct CliRun {
  int code = -1;       // exit status; -1 when it did not end in time or could not start
  std::string out;     // standard output
  std::string err;     // standard error
  nlohmann::json Json() const;  // standard output as JSON (null when it is none)
};

// Runs the built pictavo with args (no shell); waits up to timeoutMs. With stderrOnTerminal its
// standard error is a pseudo-terminal, as when a person watches it.
CliRun RunCli(const std::vector<std::string>& args, int timeoutMs = 60000, bool stderrOnTerminal = false);

// A baseline JPEG of width x height, grey levels from seed, as libjpeg writes it.
test::Bytes MakeJpeg(int width, int height, unsigned seed);
// A bottom-up 24-bit bitmap file of width x height.
test::Bytes MakeBitmap(int width, int height);

// A user image file, a start bitmap and a screen folder of count JPEGs (00.jpg, 01.jpg ...) in dir.
struct Sources {
  std::string user, start, screens;
  std::vector<test::Bytes> jpegs;
};
Sources MakeSources(const test::TempDir& dir, std::size_t userLength, int screenCount);

}  // namespace pictavo::clitest
