// terminal_limits_test.cpp: clients that send nothing, never read or trickle do not keep a good client
// waiting; one update is open at a time, and a trickling holder loses it; many clients are all answered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "QorvaViaDev.h"
#include "link_test_support.h"
#include "raw_client.h"

namespace {

using linktest::InProcessTerminal;
using linktest::Pattern;
using linktest::ReadFileBytes;
using linktest::TempDir;
using terminaltest::RawClient;

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A real upload through the library; gives how long it took, or -1 when it failed.
long TimedUpload(const TempDir& dir, std::uint16_t port, const std::vector<std::uint8_t>& payload) {
  const std::string ini = dir.File("Pictavo.ini");
  linktest::WriteTcpSettings(ini, port);
  CQorvaViaDev device(ini.c_str());
  const auto start = Clock::now();
  const auto r = linktest::Upload(device, 35, payload);
  return r.enable == 1 ? MsSince(start) : -1;
}

// A client on a thread of its own until the test ends it.
class Misbehaving {
 public:
  ~Misbehaving() { Finish(); }
  void Run(std::function<void(RawClient&, const std::atomic<bool>& stop, std::atomic<bool>& ready)> body) {
    thread_ = std::thread([this, body] {
      body(client_, stop_, ready_);
      ended_ = true;
    });
  }
  // Waits until the body says its misbehaviour is under way.
  bool WaitReady(int timeoutMs) { return WaitFor(ready_, timeoutMs); }
  // Waits until the body has ended (it ends when the terminal closes its connection).
  bool WaitEnded(int timeoutMs) { return WaitFor(ended_, timeoutMs); }
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  RawClient& client() { return client_; }

 private:
  RawClient client_;
  std::atomic<bool> stop_{false};
  static bool WaitFor(const std::atomic<bool>& flag, int timeoutMs) {
    const auto start = Clock::now();
    while (!flag && MsSince(start) < timeoutMs) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag;
  }

  std::atomic<bool> ready_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

struct BadClientCase {
  const char* name;
  // Connects and starts misbehaving; returns once the misbehaviour is under way.
  std::function<void(Misbehaving&, std::uint16_t port)> start;
  // Gives true once the terminal closed the bad connection, as the client sees it; null: it stays.
  std::function<bool(Misbehaving&)> dropped;
};

const BadClientCase kBadClients[] = {
    {"silent connection",
     [](Misbehaving& m, std::uint16_t port) { ASSERT_TRUE(m.client().Connect(port)); },
     [](Misbehaving& m) { return m.client().ClosedByTerminalWithin(5000); }},
    {"greeting flood that never reads",
     [](Misbehaving& m, std::uint16_t port) {
       ASSERT_TRUE(m.client().Connect(port));
       m.Run([](RawClient& c, const std::atomic<bool>& stop, std::atomic<bool>& full) {
         std::vector<std::uint8_t> hellos;
         for (int i = 0; i < 256; ++i) {
           const auto one = terminaltest::HelloFrame(77);
           hellos.insert(hellos.end(), one.begin(), one.end());
         }
         // The terminal's answers fill every buffer between us until it takes no more of ours; we go on
         // offering greetings, never reading, until it closes the connection.
         while (!stop) {
           if (c.Send(hellos, 200)) continue;
           if (c.link().LastError().find("nothing could be sent") == std::string::npos) return;
           full = true;
         }
       });
       ASSERT_TRUE(m.WaitReady(5000)) << "the flood never filled the buffers";
     },
     [](Misbehaving& m) { return m.WaitEnded(5000); }},
    {"one byte a second after its greeting",
     [](Misbehaving& m, std::uint16_t port) {
       ASSERT_TRUE(m.client().Connect(port));
       ASSERT_TRUE(m.client().SendHello(78));
       qorva::FrameHeader reply;
       ASSERT_TRUE(m.client().Receive(qorva::kHelloReply, reply, 2000));
       m.Run([](RawClient& c, const std::atomic<bool>& stop, std::atomic<bool>&) {
         while (!stop) {
           c.Send({0x51}, 200);
           for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }
       });
     },
     nullptr},
};

TEST(TerminalLimits, BadClientsDoNotKeepAGoodOneWaiting) {
  for (const BadClientCase& c : kBadClients) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    InProcessTerminal terminal(dir.File("out"), {"--greeting-timeout", "1000", "--send-timeout", "1000"});
    ASSERT_TRUE(terminal.started()) << terminal.error();
    Misbehaving bad;
    c.start(bad, terminal.port());
    const auto payload = Pattern(300000, 21);
    const long ms = TimedUpload(dir, terminal.port(), payload);
    EXPECT_GE(ms, 0) << "the good client's upload failed";
    EXPECT_LE(ms, 1000) << "the good client waited for the bad one";
    if (c.dropped) {
      EXPECT_TRUE(c.dropped(bad)) << "the terminal kept the bad connection";
    }
    bad.Finish();
    terminal.Stop();
    EXPECT_TRUE(ReadFileBytes(dir.File("out/user-image.bin")) == payload);
  }
}

// One update at a time: another connection's 129/0 is refused with its own result while the first
// is open, and an update whose connection brings new data below the rate floor is given up at the end
// of its window, however many other bytes it sends.
TEST(TerminalLimits, AnUpdateHeldWithoutDataIsRefusedToOthersThenGivenUp) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;  // sent every tick
    int tickMs;
  } cases[] = {
      {"one byte a second", {0x00}, 1000},
      {"greetings of its own session at 2,400 bytes a second", terminaltest::HelloFrame(4242), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    InProcessTerminal terminal(dir.File("out"), {"--min-rate", "1000", "--min-rate-window", "1000"});
    ASSERT_TRUE(terminal.started()) << terminal.error();
    Misbehaving holder;
    ASSERT_TRUE(holder.client().Connect(terminal.port()));
    ASSERT_TRUE(holder.client().SendCommand(1, 129, 0, 4242));
    qorva::FrameHeader reply;
    ASSERT_TRUE(holder.client().Receive(qorva::kReply, reply, 2000));
    ASSERT_EQ(reply.b, qorva::kResultDone);
    const auto held = Clock::now();
    holder.Run([&c](RawClient& client, const std::atomic<bool>& stop, std::atomic<bool>&) {
      // Between sends it reads what comes, so it notices at once when the terminal closes.
      std::uint8_t answers[4096];
      while (!stop && client.Send(c.bytes, 200) &&
             client.link().Read(answers, sizeof answers, static_cast<std::uint32_t>(c.tickMs)) >= 0) {
      }
    });

    const std::string ini = dir.File("Pictavo.ini");
    linktest::WriteTcpSettings(ini, terminal.port());
    CQorvaViaDev device(ini.c_str());
    const long link = device.Qorva_ShowComPropertyDlgWindow(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                            nullptr, nullptr);
    ASSERT_EQ(device.Qorva_OpenCommPort(link), 1);
    unsigned short status = 0;
    unsigned long value = 0;
    const auto asked = Clock::now();
    EXPECT_EQ(device.Qv_SendCommandToQorva(link, 129, 0, &status, &value, 2000), 0);
    EXPECT_EQ(status, qorva::kResultBusy);
    EXPECT_LE(MsSince(asked), 1000) << "the refusal was not prompt";
    device.Qv_DisConnect(link);

    // The holder ends when the terminal closes its connection (its sends then fail).
    EXPECT_TRUE(holder.WaitEnded(3000)) << "the update was never given up";
    EXPECT_LE(MsSince(held), 3500);
    holder.Finish();
    const auto payload = Pattern(200000, 22);
    EXPECT_GE(TimedUpload(dir, terminal.port(), payload), 0) << "the slot stayed taken";
    const auto stats = terminal.Stop();
    EXPECT_EQ(stats.updatesRefusedBusy, 1u);
    EXPECT_TRUE(ReadFileBytes(dir.File("out/user-image.bin")) == payload);
    const std::string manifest = linktest::ReadFileText(dir.File("out/manifest.txt"));
    EXPECT_NE(manifest.find("update 1: abandoned (the link broke: the update brought"), std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("update 2: committed"), std::string::npos) << manifest;
  }
}

TEST(TerminalLimits, TwoHundredClientsAtOnceAreAllAnswered) {
  TempDir dir;
  InProcessTerminal terminal(dir.File("out"));
  ASSERT_TRUE(terminal.started()) << terminal.error();
  constexpr int kClients = 200;
  std::vector<RawClient> clients(kClients);
  for (int i = 0; i < kClients; ++i) ASSERT_TRUE(clients[i].Connect(terminal.port())) << "client " << i;
  for (int i = 0; i < kClients; ++i) ASSERT_TRUE(clients[i].SendHello(1000 + i)) << "client " << i;
  int answered = 0;
  for (int i = 0; i < kClients; ++i) {
    qorva::FrameHeader reply;
    if (clients[i].Receive(qorva::kHelloReply, reply, 20000) && reply.b == static_cast<std::uint32_t>(1000 + i)) {
      ++answered;
    }
  }
  EXPECT_EQ(answered, kClients);
}

TEST(TerminalLimits, ConnectionsBeyondTheLimitAreClosedUntilOneEnds) {
  TempDir dir;
  InProcessTerminal terminal(dir.File("out"), {"--max-connections", "2"});
  ASSERT_TRUE(terminal.started()) << terminal.error();
  RawClient first, second, third, fourth;
  qorva::FrameHeader reply;
  for (RawClient* c : {&first, &second}) {
    ASSERT_TRUE(c->Connect(terminal.port()));
    ASSERT_TRUE(c->SendHello(5));
    ASSERT_TRUE(c->Receive(qorva::kHelloReply, reply, 2000));
  }
  ASSERT_TRUE(third.Connect(terminal.port()));
  third.SendHello(6);
  EXPECT_TRUE(third.ClosedByTerminalWithin(2000));
  first.Close();
  // The terminal notices the end within its read slice; the next connection is served again.
  bool served = false;
  for (int attempt = 0; attempt < 20 && !served; ++attempt) {
    RawClient again;
    served = again.Connect(terminal.port()) && again.SendHello(7) && again.Receive(qorva::kHelloReply, reply, 500);
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(served);
  const auto stats = terminal.Stop();
  EXPECT_GE(stats.connectionsRefused, 1u);
}

// At the limit the connection open longest without the update makes room, once it is past its
// greeting deadline; a connection that holds the update is never the one.
TEST(TerminalLimits, AtTheLimitTheLongestOpenWithoutAnUpdateMakesRoom) {
  TempDir dir;
  InProcessTerminal terminal(dir.File("out"), {"--max-connections", "3", "--greeting-timeout", "500"});
  ASSERT_TRUE(terminal.started()) << terminal.error();
  RawClient updater, oldest, younger, newcomer;
  qorva::FrameHeader reply;
  ASSERT_TRUE(updater.Connect(terminal.port()));
  ASSERT_TRUE(updater.SendCommand(1, 129, 0, 9));
  ASSERT_TRUE(updater.Receive(qorva::kReply, reply, 2000));
  ASSERT_EQ(reply.b, qorva::kResultDone);
  for (RawClient* c : {&oldest, &younger}) {
    ASSERT_TRUE(c->Connect(terminal.port()));
    ASSERT_TRUE(c->SendHello(10));
    ASSERT_TRUE(c->Receive(qorva::kHelloReply, reply, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(newcomer.Connect(terminal.port()));
  ASSERT_TRUE(newcomer.SendHello(11));
  EXPECT_TRUE(newcomer.Receive(qorva::kHelloReply, reply, 2000)) << "the newcomer was not served";
  EXPECT_TRUE(oldest.ClosedByTerminalWithin(2000)) << "the oldest idle connection stayed";
  EXPECT_TRUE(younger.SendHello(12) && younger.Receive(qorva::kHelloReply, reply, 2000));
  ASSERT_TRUE(updater.SendCommand(2, 129, 1, 9));
  ASSERT_TRUE(updater.Receive(qorva::kReply, reply, 2000)) << "the update's connection was closed";
  EXPECT_EQ(reply.b, qorva::kResultDone);
  const auto stats = terminal.Stop();
  EXPECT_EQ(stats.connectionsRefused, 0u);
}

}  // namespace
