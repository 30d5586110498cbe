// upload_test.cpp: the Write command's calls into the terminal library, its results and its clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dialog_fixture.h"

namespace pictavo {
namespace {

// Tests the Write command against a fake terminal that records each call it gets as a TerminalCall
// with a name, link, code, parameter, value, timeout and the bytes sent. The builders here make
// the records a test expects, and Describe prints a recorded list when a check fails. The tests
// cover the 512 KiB block split, the start image block, clean-up after each failing call and
// package mode's three uploads. They also check that sending uses a copy of the payload and that a
// close request waits until the writing ends.
TerminalCall Dialog(int mode) { return {"dialog", 0, mode, 0, 0, 0, {}}; }
TerminalCall OpenCall(long link) { return {"open", link, 0, 0, 0, 0, {}}; }
// Code 129 with parameter 0 disables the terminal before the blocks and with 1 enables it again
// after them.
TerminalCall Enable(long link, unsigned long on) { return {"command", link, 129, on, 0, 15000, {}}; }
// A data write is code 25, whose parameter is the block length. Block commands carry their own
// codes: 35 for the user image, 33 for the start image and 34 for the screen set, with the block
// index as value.
TerminalCall Write(long link, unsigned long length) { return {"write", link, 25, length, 0, 4000, {}}; }
TerminalCall Block(long link, long command, unsigned long length, unsigned long index) {
  return {"command", link, command, length, index, 9000, {}};
}
TerminalCall Close(long link) { return {"disconnect", link, 0, 0, 0, 0, {}}; }

// Only the numeric fields are printed, never the bytes.
std::string Describe(const std::vector<TerminalCall>& calls) {
  std::string s;
  for (const auto& c : calls)
    s += c.name + "(" + std::to_string(c.link) + "," + std::to_string(c.code) + "," + std::to_string(c.parameter) +
         "," + std::to_string(c.value) + "," + std::to_string(c.timeout) + ") ";
  return s;
}

class UploadTest : public DialogTest {
 protected:
  // A user image of n bytes in the package, selected for writing.
  void SelectUserImage(std::size_t n) {
    Open();
    std::vector<std::uint8_t> bytes = Pattern(n);
    package().userImageData = ByteBuffer::FilledWithFF(n);
    // A zero-length image skips the copy and leaves an empty buffer.
    if (n) std::memcpy(package().userImageData.data(), bytes.data(), n);
    package().userImageLength = static_cast<std::int32_t>(n);
    package().userImageLoaded = 1;
    window.Click(IDC_ALL_SOURCES);
    window.Click(IDC_USER_IMAGE);
    expectedBytes = bytes;
  }
  std::vector<std::uint8_t> expectedBytes;
};

struct SizeCase {
  std::size_t length;
  std::vector<unsigned long> blocks;
};

class UploadSizes : public UploadTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(UploadSizes, SendsBlocksOfAtMost512KiBEachFollowedByItsBlockCommand) {
  SelectUserImage(GetParam().length);
  window.Click(IDB_WRITE);

  // The first upload in each test is expected on link 7.
  std::vector<TerminalCall> expected = {Dialog(0), OpenCall(7), Enable(7, 0)};
  for (unsigned long i = 0; i < GetParam().blocks.size(); ++i) {
    expected.push_back(Write(7, GetParam().blocks[i]));
    expected.push_back(Block(7, 35, GetParam().blocks[i], i));
  }
  expected.push_back(Enable(7, 1));
  expected.push_back(Close(7));
  EXPECT_EQ(terminal.calls, expected) << Describe(terminal.calls);

  std::vector<std::uint8_t> sent;
  for (const auto& c : terminal.calls) sent.insert(sent.end(), c.bytes.begin(), c.bytes.end());
  EXPECT_EQ(sent, expectedBytes);
  EXPECT_EQ(status(), "Sucess!");
  EXPECT_TRUE(window.enabled(IDB_WRITE));
  EXPECT_FALSE(window.visible(IDP_PROGRESS));
  EXPECT_EQ(window.statusHistory().front(), "User image file writing ...");
}

INSTANTIATE_TEST_SUITE_P(Table, UploadSizes,
                         ::testing::Values(SizeCase{0, {}}, SizeCase{524288, {524288}},
                                           SizeCase{524289, {524288, 1}},
                                           SizeCase{1200000, {524288, 524288, 151424}}));

TEST_F(UploadTest, StartImageGoesAsOneBlockOfTheWholeBlock) {
  Open();
  package().startImageBlock[0] = 0x42;
  package().startImageLoaded = 1;
  window.Click(IDC_ALL_SOURCES);
  window.Click(IDC_START_IMAGE);
  window.Click(IDB_WRITE);
  std::vector<TerminalCall> expected = {Dialog(0),         OpenCall(7),  Enable(7, 0), Write(7, 154624),
                                        Block(7, 33, 154624, 0), Enable(7, 1), Close(7)};
  EXPECT_EQ(terminal.calls, expected) << Describe(terminal.calls);
  ASSERT_EQ(terminal.calls[3].bytes.size(), 154624u);
  EXPECT_EQ(terminal.calls[3].bytes[0], 0x42);
  // Bytes of the start block that the test did not set read 0xFF.
  EXPECT_EQ(terminal.calls[3].bytes[1], 0xFF);
  EXPECT_EQ(window.statusHistory().front(), "Start BMP file writing...");
}

struct FailureCase {
  const char* name;
  std::function<bool(const TerminalCall&)> fails;
  std::vector<std::string> expectedNames;  // the calls, by name and code
  const char* status;
};

class UploadFailures : public UploadTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UploadFailures, EndWithTheRightStatusAndAlwaysCleanUp) {
  // 600000 bytes split into blocks of 524288 and 75712.
  SelectUserImage(600000);
  terminal.failWhen = GetParam().fails;
  window.Click(IDB_WRITE);
  std::vector<std::string> names;
  for (const auto& c : terminal.calls) names.push_back(c.name + ":" + std::to_string(c.code) + ":" + std::to_string(c.parameter));
  EXPECT_EQ(names, GetParam().expectedNames) << Describe(terminal.calls);
  EXPECT_EQ(status(), GetParam().status);
  EXPECT_TRUE(window.enabled(IDB_WRITE));
  EXPECT_FALSE(window.visible(IDP_PROGRESS));
}

// A negative parameter, the default, matches any parameter.
auto Is(const char* name, long code, long parameter = -1) {
  return [=](const TerminalCall& c) {
    return c.name == name && c.code == code && (parameter < 0 || c.parameter == static_cast<unsigned long>(parameter));
  };
}

// Failures at a block command or at the final enable do not cut the sequence short, but they still
// end with "Write error!".
const std::vector<std::string> kAllCalls = {"dialog:0:0",      "open:0:0",        "command:129:0",  "write:25:524288",
                                            "command:35:524288", "write:25:75712", "command:35:75712", "command:129:1",
                                            "disconnect:0:0"};

INSTANTIATE_TEST_SUITE_P(
    Table, UploadFailures,
    ::testing::Values(
        FailureCase{"OpenFails", Is("open", 0), {"dialog:0:0", "open:0:0", "disconnect:0:0"}, "Open comm error!"},
        // The terminal is always enabled again once the disable command went out.
        FailureCase{"DisableFails",
                    Is("command", 129, 0),
                    {"dialog:0:0", "open:0:0", "command:129:0", "command:129:1", "disconnect:0:0"},
                    "Write error!"},
        FailureCase{"FirstBlockWriteFails",
                    Is("write", 25, 524288),
                    {"dialog:0:0", "open:0:0", "command:129:0", "write:25:524288", "command:129:1", "disconnect:0:0"},
                    "Write error!"},
        FailureCase{"LastBlockWriteFails",
                    Is("write", 25, 75712),
                    {"dialog:0:0", "open:0:0", "command:129:0", "write:25:524288", "command:35:524288",
                     "write:25:75712", "command:129:1", "disconnect:0:0"},
                    "Write error!"},
        FailureCase{"EarlierBlockCommandFails", Is("command", 35, 524288), kAllCalls, "Write error!"},
        FailureCase{"LastBlockCommandFails", Is("command", 35, 75712), kAllCalls, "Write error!"},
        // The enable command commits the update: a terminal that refuses it has stored nothing.
        FailureCase{"EnableRefused", Is("command", 129, 1), kAllCalls, "Write error!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadTest, OpenErrorOnOnePayloadStillTriesTheOthers) {
  Open();
  package().userImageData = ByteBuffer::FilledWithFF(10);
  package().userImageLength = 10;
  package().screenSetData = ByteBuffer::FilledWithFF(51200);
  package().screenSetLength = 51200;
  package().packageLoaded = 1;
  window.Click(IDC_PACKAGE_FILE);
  int opens = 0;
  // Only the first open fails: its failed link 0 is still disconnected, and the next two uploads
  // get links 8 and 9.
  terminal.failWhen = [&](const TerminalCall& c) { return c.name == "open" && ++opens == 1; };
  window.Click(IDB_WRITE);

  std::vector<long> links;
  std::vector<long> blockCommands;
  for (const auto& c : terminal.calls) {
    if (c.name == "disconnect") links.push_back(c.link);
    if (c.name == "command" && c.code != 129) blockCommands.push_back(c.code);
  }
  EXPECT_EQ(links, (std::vector<long>{0, 8, 9})) << "each upload takes a link of its own";
  // The user image upload failed at its open, so only the start image (33) and screen set (34)
  // block commands follow.
  EXPECT_EQ(blockCommands, (std::vector<long>{33, 34}));
  EXPECT_NE(std::find(window.statusHistory().begin(), window.statusHistory().end(), "Open comm error!"),
            window.statusHistory().end());
  // The final status comes from the last upload, which succeeded, while the open error appears
  // earlier in the status history.
  EXPECT_EQ(status(), "Sucess!");
}

TEST_F(UploadTest, PackageModeSendsThreeUploadsInOrder) {
  Open();
  package().userImageData = ByteBuffer::FilledWithFF(3);
  package().userImageLength = 3;
  package().screenSetData = ByteBuffer::FilledWithFF(102400);
  package().screenSetLength = 102400;
  package().packageLoaded = 1;
  window.Click(IDC_PACKAGE_FILE);
  window.Click(IDB_WRITE);
  std::vector<std::string> sequence;
  for (const auto& c : terminal.calls)
    if (c.name == "command" && c.code != 129) sequence.push_back(std::to_string(c.code) + "/" + std::to_string(c.parameter));
  // Package mode sends the user image, then the start block, then the screen set, each with its
  // full length.
  EXPECT_EQ(sequence, (std::vector<std::string>{"35/3", "33/154624", "34/102400"}));
}

TEST_F(UploadTest, NothingQualifyingLeavesEverythingAsItWas) {
  Open();
  window.SetItemText(IDS_STATUS_TEXT_CTL, "earlier");
  package().startImageLoaded = 0;
  window.Click(IDC_ALL_SOURCES);
  window.Click(IDC_START_IMAGE);  // ticked but never loaded
  window.Click(IDB_WRITE);
  EXPECT_TRUE(terminal.calls.empty());
  EXPECT_EQ(status(), "earlier");
}

TEST_F(UploadTest, SendsFromItsOwnCopyWhenThePayloadIsReplacedMeanwhile) {
  SelectUserImage(1000);
  // A command run while the queue drains replaces the user image with other bytes.
  terminal.duringWrite = [&] {
    package().userImageData = ByteBuffer::FilledWithFF(5);
    package().userImageLength = 5;
  };
  window.Click(IDB_WRITE);
  ASSERT_GE(terminal.calls.size(), 4u);
  EXPECT_EQ(terminal.calls[3].bytes, expectedBytes);
}

TEST_F(UploadTest, CloseDuringAWriteWaitsForTheWriteToEnd) {
  SelectUserImage(600000);
  bool posted = false;
  terminal.duringWrite = [&] {
    // The close request is posted only once, and it takes effect only after the Write command has
    // finished.
    if (!posted) window.Post([&] { window.RequestClose(); });
    posted = true;
  };
  window.Click(IDB_WRITE);
  EXPECT_TRUE(window.ended()) << "the close request ends the dialog once the write is over";
  EXPECT_EQ(window.result(), kIdCancel);
  EXPECT_EQ(terminal.calls.back().name, "disconnect");
  EXPECT_EQ(status(), "Sucess!");
  EXPECT_FALSE(package().userImageData.ok()) << "payloads released at the close";
  std::size_t written = 0;
  for (const auto& c : terminal.calls) written += c.bytes.size();
  // All 600000 bytes were still sent before the close ended the dialog.
  EXPECT_EQ(written, 600000u);
}

TEST_F(UploadTest, CloseDuringTheFirstOfThreePackageUploadsWaitsForAllThree) {
  Open();
  const std::vector<std::uint8_t> user = Pattern(3000, 1), screens = Pattern(2 * kScreenSlotSize, 2);
  package().userImageData = ByteBuffer::FilledWithFF(user.size());
  std::memcpy(package().userImageData.data(), user.data(), user.size());
  package().userImageLength = static_cast<std::int32_t>(user.size());
  package().screenSetData = ByteBuffer::FilledWithFF(screens.size());
  std::memcpy(package().screenSetData.data(), screens.data(), screens.size());
  package().screenSetLength = static_cast<std::int32_t>(screens.size());
  package().startImageBlock[0] = 0x42;
  package().packageLoaded = 1;
  window.Click(IDC_PACKAGE_FILE);

  bool posted = false;
  terminal.duringWrite = [&] {
    if (!posted) window.Post([&] { window.RequestClose(); });
    posted = true;
  };
  std::vector<bool> endedAtCall;
  // Records whether the dialog had ended at each terminal call, and never fails one.
  terminal.failWhen = [&](const TerminalCall&) {
    endedAtCall.push_back(window.ended());
    return false;
  };
  window.Click(IDB_WRITE);

  EXPECT_EQ(std::count(endedAtCall.begin(), endedAtCall.end(), true), 0) << "the dialog ended while uploads ran";
  EXPECT_TRUE(window.ended());
  EXPECT_FALSE(package().userImageData.ok()) << "payloads released once the command ended";
  std::vector<std::vector<std::uint8_t>> sent;
  for (const auto& c : terminal.calls)
    if (c.name == "write") sent.push_back(c.bytes);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], user);
  EXPECT_EQ(sent[1][0], 0x42);
  EXPECT_EQ(sent[2], screens) << "the later uploads still read the payloads, not released buffers";
  EXPECT_EQ(status(), "Sucess!");
}

TEST_F(UploadTest, CommModeDisablesItsButtonWhileTheSettingsAreOpen) {
  Open();
  bool enabledDuring = true;
  terminal.failWhen = [&](const TerminalCall& c) {
    // The settings dialog call is code 1, and the button is checked while that call runs.
    if (c.name == "dialog" && c.code == 1) enabledDuring = window.enabled(IDB_COMM_MODE);
    return false;
  };
  window.Click(IDB_COMM_MODE);
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(window.enabled(IDB_COMM_MODE));
  EXPECT_EQ(terminal.calls, (std::vector<TerminalCall>{Dialog(1)}));
}

}  // namespace
}  // namespace pictavo
