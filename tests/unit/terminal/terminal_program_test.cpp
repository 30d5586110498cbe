// terminal_program_test.cpp: pictavo-terminal with an output folder it cannot use ends with one line
// saying why and exit status 2.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "link_test_support.h"
#include "support/test_files.h"

namespace {

TEST(TerminalProgram, ABadOutputFolderIsOneLineAndExitStatus2) {
  linktest::TempDir dir;
  pictavo::test::WriteText(dir.File("a-file"), "x");
  pictavo::test::MakeDirectory(dir.File("payload-folder"));
  pictavo::test::MakeDirectory(dir.File("payload-folder/start-image.bin"));
  pictavo::test::MakeDirectory(dir.File("manifest-folder"));
  pictavo::test::MakeDirectory(dir.File("manifest-folder/manifest.txt"));
  struct Case {
    const char* what;
    std::string out;
    const char* named;  // the line names this
  } cases[] = {
      {"a file where the folder should be", dir.File("a-file"), "a-file"},
      {"a folder where a payload file should be", dir.File("payload-folder"), "start-image.bin is a folder"},
      {"a folder where the manifest should be", dir.File("manifest-folder"), "manifest.txt is a folder"},
      {"a folder nobody can write into", "/proc/self", "/proc/self"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    linktest::ChildProcess child;
    // Standard error joins standard output, which the child process reader sees.
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", PICTAVO_TERMINAL_PROGRAM, "--port", "0",
                             "--out", c.out}));
    std::vector<std::string> lines;
    std::string line;
    while (child.ReadLine(line, 5000)) lines.push_back(line);
    EXPECT_EQ(child.Wait(5000), 2);
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0] + " ...");
    EXPECT_NE(lines[0].find("error: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
  }
}

}  // namespace
