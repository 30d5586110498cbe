// link_default_port_test.cpp: with nothing stored, a write reaches the reference terminal on its default
// port on this machine. Its own program, so that CTest can keep it apart from anything else on that port.
#include <gtest/gtest.h>

#include <fstream>

#include "QorvaViaDev.h"
#include "link_test_support.h"

namespace {

using linktest::TempDir;

// With nothing stored, the link goes to the reference terminal on its default port on this machine.
TEST(LinkSettings, DefaultsReachTheLocalTerminal) {
  TempDir dir;
  linktest::InProcessTerminal terminal(dir.File("out"), {"--port", "47110"});
  if (!terminal.started()) GTEST_SKIP() << "port 47110 is taken here: " << terminal.error();
  const std::string missing = dir.File("none.ini");
  CQorvaViaDev device(missing.c_str());
  const auto payload = linktest::Pattern(1000, 8);
  const auto r = linktest::Upload(device, 35, payload);
  EXPECT_EQ(r.enable, 1);
  terminal.Stop();
  EXPECT_TRUE(linktest::ReadFileBytes(dir.File("out/user-image.bin")) == payload);
  std::ifstream created(missing);
  EXPECT_FALSE(created.good()) << "reading the settings created the file";
}

}  // namespace
