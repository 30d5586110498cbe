// link_hostile_peer_test.cpp: the library against terminals that misbehave on purpose: each call ends
// within its time-out plus its bytes at the minimum rate, a flood costs bounded memory, reports of what
// was never sent confirm nothing, and only this session's greeting with version 1 lets answers count.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "block_geometry.h"
#include "call_budget.h"
#include "crc32.h"
#include "hostile_peer.h"
#include "link.h"
#include "link_test_support.h"

namespace {

using linktest::AppendHonestStatus;
using linktest::AppendStatus;
using linktest::HostilePeer;
using linktest::PeerBlock;
using Frames = HostilePeer::Frames;

// Generous: the bound is a correctness limit, not a speed goal.
constexpr long kMarginMs = 3000;

// The documented budget of a call: its time-out plus its bytes at TCP's minimum rate.
long BudgetMs(std::uint32_t timeoutMs, std::uint64_t bytes) {
  return static_cast<long>(timeoutMs + bytes * 1000 / qorva::kTcpMinimumRate);
}

long MsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// A scripted peer and a link opened to it.
struct Session {
  explicit Session(HostilePeer::Script script) : peer(std::move(script)) {
    qorva::LinkSettings settings;
    settings.host = "127.0.0.1";
    settings.tcpPort = peer.port();
    link = std::make_unique<qorva::Link>(settings);
    std::string why;
    opened = peer.started() && link->Open(why) == 1;
    if (!opened) ADD_FAILURE() << "opening the link: " << why;
  }
  HostilePeer peer;
  std::unique_ptr<qorva::Link> link;
  bool opened = false;
};

struct Written {
  int result = -1;
  long elapsedMs = 0;
  std::vector<int> progress;
  std::string why;
  int MaxProgress() const { return progress.empty() ? -1 : *std::max_element(progress.begin(), progress.end()); }
};

// Writes a block of length bytes and checks that the call ended within its budget.
Written WriteBlock(qorva::Link& link, std::size_t length, std::uint32_t timeoutMs) {
  const auto block = linktest::Pattern(length, static_cast<std::uint32_t>(length));
  Written w;
  const auto start = std::chrono::steady_clock::now();
  w.result = link.WriteBlock(block.data(), static_cast<std::uint32_t>(length), qorva::kPayloadDataType, timeoutMs,
                             [&w](int percent) { w.progress.push_back(percent); }, w.why);
  w.elapsedMs = MsSince(start);
  EXPECT_LE(w.elapsedMs, BudgetMs(timeoutMs, length) + kMarginMs) << "the block write outlived its budget: " << w.why;
  return w;
}

// Sends command 129/0 (a 40-byte request) and checks that the call ended within its budget.
int StartUpdate(qorva::Link& link, std::uint32_t timeoutMs, std::string& why) {
  std::uint16_t status = 0;
  const auto start = std::chrono::steady_clock::now();
  const int result = link.Command(129, 0, 0, timeoutMs, status, why);
  EXPECT_LE(MsSince(start), BudgetMs(timeoutMs, 40) + kMarginMs) << "the command outlived its budget: " << why;
  return result;
}

// Confirms one more cell every 1.5 s: always inside a 2 s inactivity time-out, never done.
TEST(HostilePeer, TricklingProgressEndsTheBlockWithinItsBudget) {
  struct Trickle {
    std::uint64_t nextMs = 0;
    std::uint32_t confirmed = 0;
  };
  auto trickle = std::make_shared<Trickle>();
  HostilePeer::Script script;
  script.onTick = [trickle](std::uint64_t now, const PeerBlock& block, Frames& out) {
    if (!block.started) return;
    if (trickle->nextMs == 0) trickle->nextMs = now + 1500;
    if (now < trickle->nextMs || trickle->confirmed >= block.Contiguous()) return;
    trickle->nextMs = now + 1500;
    ++trickle->confirmed;
    AppendStatus(out, block.tag, 0, trickle->confirmed, block.maxTransmission, trickle->confirmed,
                 trickle->confirmed * 256, 0);
  };
  Session session(script);
  ASSERT_TRUE(session.opened);
  const std::uint32_t timeoutMs = 2000;
  const Written w = WriteBlock(*session.link, 8192, timeoutMs);
  EXPECT_EQ(w.result, 0);
  // The trickle did keep the inactivity time-out alive: the budget is what ended the call.
  EXPECT_GT(w.elapsedMs, 2 * static_cast<long>(timeoutMs)) << w.why;
  EXPECT_GT(w.MaxProgress(), 0);
  EXPECT_LT(w.MaxProgress(), 100);
}

// Sends large STATUS frames as fast as the socket takes them, from the greeting on.
TEST(HostilePeer, FloodCostsBoundedMemoryAndEndsEveryCall) {
  HostilePeer::Script script;
  script.onTick = [](std::uint64_t, const PeerBlock& block, Frames& out) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> holes(7000, {0, 256});
    for (int i = 0; i < 16; ++i) AppendStatus(out, block.tag, 0, 0, 0, 0, 0, 0, holes);
  };
  Session session(script);
  ASSERT_TRUE(session.opened);
  qorva::Link* link = session.link.get();

  // Between calls nobody takes frames.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_GT(session.peer.bytesSent(), 8 * qorva::Link::kInboxCapacity) << "the flood did not flood";
  EXPECT_LE(link->inboxPeakBytes(), qorva::Link::kInboxCapacity);

  std::string why;
  const std::uint32_t timeoutMs = 1500;
  StartUpdate(*link, timeoutMs, why);  // answered or not, within its budget

  EXPECT_EQ(WriteBlock(*link, 65536, timeoutMs).result, 0) << "nothing was ever confirmed";
  EXPECT_LE(link->inboxPeakBytes(), qorva::Link::kInboxCapacity);

  const auto start = std::chrono::steady_clock::now();
  link->Close();
  EXPECT_LE(MsSince(start), 200 + kMarginMs) << "disconnect";
}

// Reports claiming what the library never sent (or a checksum other than the block's) confirm nothing:
// the write fails, and progress never reaches 100.
TEST(HostilePeer, ClaimsBeyondWhatWasSentConfirmNothing) {
  const std::uint32_t length = 300000;
  const auto block = linktest::Pattern(length, length);  // as WriteBlock makes it
  const std::uint32_t blockCrc = qorva::Crc32(block.data(), length);
  const std::uint32_t cells = qorva::CellCount(length);
  struct Case {
    const char* name;
    // Called on every frame the peer reads; adds the claim when its moment came.
    std::function<void(const qorva::FrameHeader&, const PeerBlock&, Frames&, std::uint32_t crc)> claim;
    const char* reason;  // in the failure's words: shows the claim was taken for this block
  } cases[] = {
      // Sent right after the greeting, so it is there before the first data frame leaves; the first
      // block's tag follows the session nonce.
      {"complete with the block's checksum before any of it was sent",
       [cells](const qorva::FrameHeader& h, const PeerBlock&, Frames& out, std::uint32_t crc) {
         if (h.type != qorva::kHello) return;
         AppendStatus(out, static_cast<std::uint16_t>(h.b + 1), qorva::kStatusComplete, cells, 0, cells, length, crc);
       },
       "never sent"},
      {"cells and bytes beyond the block",
       [](const qorva::FrameHeader& h, const PeerBlock& b, Frames& out, std::uint32_t) {
         if (h.type != qorva::kData) return;
         AppendStatus(out, b.tag, 0, b.cells() + 100, b.maxTransmission, b.cells() + 100, 2 * b.length, 0);
       },
       "never sent"},
      {"a transmission never made",
       [](const qorva::FrameHeader& h, const PeerBlock& b, Frames& out, std::uint32_t) {
         if (h.type != qorva::kData) return;
         AppendStatus(out, b.tag, 0, b.Contiguous(), b.maxTransmission + 1000, b.Contiguous(), 0, 0);
       },
       "never sent"},
      {"complete with another checksum",
       [](const qorva::FrameHeader&, const PeerBlock& b, Frames& out, std::uint32_t crc) {
         if (!b.Complete()) return;
         AppendStatus(out, b.tag, qorva::kStatusComplete, b.cells(), b.maxTransmission, b.cells(), b.length, crc ^ 1u);
       },
       "checksum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostilePeer::Script script;
    script.onFrame = [&c, blockCrc](const qorva::FrameHeader& h, const PeerBlock& b, Frames& out) {
      c.claim(h, b, out, blockCrc);
    };
    Session session(script);
    ASSERT_TRUE(session.opened);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the greeting's answers are in
    const Written w = WriteBlock(*session.link, length, 1500);
    EXPECT_EQ(w.result, 0) << "reported written: " << w.why;
    EXPECT_LE(w.MaxProgress(), 99);
    EXPECT_NE(w.why.find(c.reason), std::string::npos) << w.why;
  }
}

// A terminal otherwise sound; only its answer to the greeting changes.
TEST(HostilePeer, AnswersCountOnlyAfterThisSessionsGreetingWithVersion1) {
  struct Case {
    const char* name;
    std::uint32_t helloVersion;
    bool echoNonce;
    int expected;
  } cases[] = {
      {"version 1 (as it should)", 1, true, 1},
      {"version 2", 2, true, 0},
      {"the greeting of another session", 1, false, 0},
      {"no answer to the greeting", 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostilePeer::Script script;
    script.helloVersion = c.helloVersion;
    script.echoNonce = c.echoNonce;
    script.onFrame = [](const qorva::FrameHeader& h, const PeerBlock& block, Frames& out) {
      if (h.type == qorva::kData || h.type == qorva::kPoll) AppendHonestStatus(out, block);
    };
    Session session(script);
    ASSERT_TRUE(session.opened);
    const std::uint32_t timeoutMs = 1000;
    const Written w = WriteBlock(*session.link, 100000, timeoutMs);
    EXPECT_EQ(w.result, c.expected) << w.why;
    if (c.helloVersion == 2) {
      EXPECT_NE(w.why.find("version 2"), std::string::npos) << w.why;
    }
    if (c.expected == 1) {
      EXPECT_EQ(w.progress.back(), 100);
    }

    std::string why;
    EXPECT_EQ(StartUpdate(*session.link, timeoutMs, why), c.expected) << why;
  }
}

}  // namespace
