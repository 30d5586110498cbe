// link_calls_test.cpp: the library's calls as a caller can misuse or nest them: bad arguments fail cleanly,
// a block goes on while the caller's window is busy, nested calls cannot disturb it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "QorvaViaDev.h"
#include "link_test_support.h"

namespace {

using linktest::InProcessTerminal;
using linktest::Pattern;
using linktest::ReadFileBytes;
using linktest::TempDir;

// Drives the library through CQorvaViaDev against an in-process terminal reached over TCP. The
// tests check that bad or out-of-order calls return 0 and leave the link usable, that link numbers
// handed out but never opened do not run out, and that calls made from the progress hook during a
// block write are refused or end it. Each test gets a fresh terminal writing under a temporary
// directory, an ini holding its port, and a device built from that ini. The nested tests share
// state with the hook OnProgress only through the global g_nested.
class Calls : public ::testing::Test {
 protected:
  // Order matters: the terminal must run before its port can go into the ini, and the device reads
  // the ini when it is built. terminalArgs_ is read here, so a subclass must set it in its
  // constructor.
  void SetUp() override {
    terminal_ = std::make_unique<InProcessTerminal>(dir_.File("out"), terminalArgs_);
    ASSERT_TRUE(terminal_->started()) << terminal_->error();
    ini_ = dir_.File("Pictavo.ini");
    linktest::WriteTcpSettings(ini_, terminal_->port());
    device_ = std::make_unique<CQorvaViaDev>(ini_.c_str());
  }
  // Takes a new link number from the dialog call with first argument 0 and every pointer null; the
  // tests treat a result of 0 as no link.
  long NewLink() {
    return device_->Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
  }
  TempDir dir_;
  std::vector<std::string> terminalArgs_;
  std::unique_ptr<InProcessTerminal> terminal_;
  std::string ini_;
  std::unique_ptr<CQorvaViaDev> device_;
};

TEST_F(Calls, BadArgumentsFailWithoutHarm) {
  std::vector<std::uint8_t> block(600000, 1);
  unsigned short status = 7;
  unsigned long value = 0;
  EXPECT_EQ(device_->Qorva_ShowComPropertyDlgWindow(5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // Link 0 and a number never handed out are refused by open, and disconnecting them must do
  // nothing harmful.
  EXPECT_EQ(device_->Qorva_OpenCommPort(0), 0);
  EXPECT_EQ(device_->Qorva_OpenCommPort(123456), 0);
  device_->Qv_DisConnect(0);
  device_->Qv_DisConnect(123456);
  const long link = NewLink();
  ASSERT_NE(link, 0);
  // Not open yet.
  EXPECT_EQ(device_->Qv_SendCommandToQorva(link, 129, 0, &status, &value, 500), 0);
  // A link handed out but not yet opened refuses writes as well as commands.
  EXPECT_EQ(device_->Qv_WriteDataToQorva(link, 25, block.data(), 1000, 0, &status, nullptr, 500, nullptr), 0);
  ASSERT_EQ(device_->Qorva_OpenCommPort(link), 1);
  EXPECT_EQ(device_->Qorva_OpenCommPort(link), 1) << "opening an open link keeps it";
  struct Write {
    const char* what;
    long dataType;
    void* block;
    unsigned long length;
  } writes[] = {
      {"data type other than 25", 24, block.data(), 1000},
      {"longer than 524,288 bytes", 25, block.data(), 524289},
      {"no block", 25, nullptr, 1000},
  };
  for (const Write& w : writes) {
    // status is reset to 7 before each call, so the check below proves that each refused write
    // sets it to 0 rather than leaving it untouched.
    status = 7;
    EXPECT_EQ(device_->Qv_WriteDataToQorva(link, w.dataType, w.block, w.length, 0, &status, nullptr, 500, nullptr), 0)
        << w.what;
    EXPECT_EQ(status, 0) << w.what;
  }
  // The link still works after all that, also with null status and value.
  EXPECT_EQ(device_->Qv_SendCommandToQorva(link, 129, 0, nullptr, nullptr, 2000), 1);
  // A zero-length block of data type 25 is accepted and needs no status pointer.
  EXPECT_EQ(device_->Qv_WriteDataToQorva(link, 25, block.data(), 0, 0, nullptr, nullptr, 2000, nullptr), 1);
  device_->Qv_DisConnect(link);
  // Disconnecting the same link twice must be harmless.
  device_->Qv_DisConnect(link);
  EXPECT_EQ(device_->Qv_SendCommandToQorva(link, 129, 0, &status, &value, 500), 0) << "a closed link is gone";
}

TEST_F(Calls, LinksHandedOutButNeverOpenedDoNotRunOut) {
  // A hundred numbers are handed out and none is opened; the one after them must still open.
  for (int i = 0; i < 100; ++i) ASSERT_NE(NewLink(), 0) << "at link " << i;
  const long link = NewLink();
  EXPECT_EQ(device_->Qorva_OpenCommPort(link), 1);
  device_->Qv_DisConnect(link);
}

// What the window does with each progress message: the tests below re-enter the library from there.
struct Nested {
  CQorvaViaDev* device = nullptr;
  long link = 0;
  long otherLink = 0;
  // Set to -1 so a nested call that never ran can be told apart from one that returned 0.
  long nestedWrite = -1;
  long nestedCommand = -1;
  long nestedOpen = -1;
  bool hold = false;         // keep the first message for a while, as a modal dialog would
  bool disconnect = false;   // close the link from inside the first message above 0
  std::vector<unsigned long> seen;
};
// The hook is a plain function pointer with no user data, so its state is global; each test resets
// it with Nested() before installing the hook.
Nested g_nested;

// Records every percent. On the first message only, it asks for a new link, tries open, write and
// command on the busy link, makes the dialog call with 1, and may sleep 1.5 s. With disconnect
// set, it closes the link on the second message when that message's percent is above 0. It always
// returns 1.
long OnProgress(HWND, unsigned int, unsigned long percent, long) {
  Nested& n = g_nested;
  n.seen.push_back(percent);
  if (n.seen.size() == 1) {
    std::vector<std::uint8_t> other(10, 0);
    unsigned short status = 0;
    unsigned long value = 0;
    n.otherLink = n.device->Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr);
    n.nestedOpen = n.device->Qorva_OpenCommPort(n.link);
    n.nestedWrite = n.device->Qv_WriteDataToQorva(n.link, 25, other.data(), other.size(), 0, &status, nullptr, 500, nullptr);
    n.nestedCommand = n.device->Qv_SendCommandToQorva(n.link, 129, 1, &status, &value, 500);
    n.device->Qorva_ShowComPropertyDlgWindow(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (n.hold) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  if (n.disconnect && percent > 0 && n.seen.size() == 2) n.device->Qv_DisConnect(n.link);
  return 1;
}

class NestedCalls : public Calls {
 protected:
  NestedCalls() { terminalArgs_ = {"--rate", "1000000"}; }  // a 512 KiB block takes about half a second
};

TEST_F(NestedCalls, BlockGoesOnWhileTheWindowHoldsAMessage) {
  const long link = NewLink();
  ASSERT_EQ(device_->Qorva_OpenCommPort(link), 1);
  unsigned short status = 0;
  unsigned long value = 0;
  ASSERT_EQ(device_->Qv_SendCommandToQorva(link, 129, 0, &status, &value, 2000), 1);
  g_nested = Nested();
  g_nested.device = device_.get();
  g_nested.link = link;
  g_nested.hold = true;
  QorvaSetProgressHook(OnProgress);
  auto block = Pattern(524288, 3);
  // The 1000 ms time-out is shorter than the hook's 1500 ms hold, so success shows that the block
  // went on while the message was held.
  const long written = device_->Qv_WriteDataToQorva(link, 25, block.data(), block.size(), 0, &status, nullptr, 1000,
                                                    reinterpret_cast<HWND>(this));
  QorvaSetProgressHook(nullptr);
  EXPECT_EQ(written, 1) << "the block failed while the window held a message longer than the time-out";
  // Nested calls on the busy link are refused; a new link number is still handed out.
  EXPECT_EQ(g_nested.nestedOpen, 0);
  EXPECT_EQ(g_nested.nestedWrite, 0);
  EXPECT_EQ(g_nested.nestedCommand, 0);
  EXPECT_NE(g_nested.otherLink, 0);
  EXPECT_NE(g_nested.otherLink, link);
  // The block finished while the first message was held: the next message was the last.
  EXPECT_EQ(g_nested.seen, (std::vector<unsigned long>{0, 100}));
  // The same link must still take commands after the block and the nested calls made during it.
  value = 0;
  EXPECT_EQ(device_->Qv_SendCommandToQorva(link, 35, 524288, &status, &value, 2000), 1);
  EXPECT_EQ(device_->Qv_SendCommandToQorva(link, 129, 1, &status, &value, 2000), 1);
  device_->Qv_DisConnect(link);
  // The output file is read only after the terminal has stopped.
  terminal_->Stop();
  EXPECT_TRUE(ReadFileBytes(dir_.File("out/user-image.bin")) == block);
}

TEST_F(NestedCalls, DisconnectFromInsideABlockEndsItAndTheLink) {
  const std::vector<std::uint8_t> before = Pattern(100, 4);
  const long link = NewLink();
  ASSERT_EQ(device_->Qorva_OpenCommPort(link), 1);
  unsigned short status = 0;
  unsigned long value = 0;
  ASSERT_EQ(device_->Qv_SendCommandToQorva(link, 129, 0, &status, &value, 2000), 1);
  g_nested = Nested();
  g_nested.device = device_.get();
  g_nested.link = link;
  g_nested.disconnect = true;
  QorvaSetProgressHook(OnProgress);
  auto block = Pattern(524288, 3);
  // With a 4000 ms time-out, a block that kept running after the disconnect would break the 2000
  // ms bound checked below.
  const auto start = std::chrono::steady_clock::now();
  const long written = device_->Qv_WriteDataToQorva(link, 25, block.data(), block.size(), 0, &status, nullptr, 4000,
                                                    reinterpret_cast<HWND>(this));
  const auto took = std::chrono::steady_clock::now() - start;
  QorvaSetProgressHook(nullptr);
  EXPECT_EQ(written, 0);
  EXPECT_LT(took, std::chrono::milliseconds(2000)) << "the block did not stop at the disconnect";
  EXPECT_EQ(device_->Qv_SendCommandToQorva(link, 129, 1, &status, &value, 500), 0) << "the link is still open";
  const auto stats = terminal_->Stop();
  // No update was committed, so the cut block left nothing applied on the terminal.
  EXPECT_EQ(stats.updatesCommitted, 0u);
}

}  // namespace
