// Waking a transport's reader: a read with a long time-out on a silent link ends as soon as it is woken.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tcp_listener.h"
#include "transport.h"

namespace qorva {
namespace {

// Both ends of a loopback TCP connection over which nothing is ever sent.
struct SilentPair {
  TcpListener listener;
  std::unique_ptr<Transport> near;
  std::unique_ptr<Transport> far;
  SilentPair() {
    std::string why;
    if (!listener.Listen("127.0.0.1", 0, why)) return;
    near = ConnectTcp("127.0.0.1", listener.port(), 3000, why);
    far = listener.Accept(3000, why);
  }
};

TEST(TransportWake, ReadUnderWayOrLaterReturnsAtOnceWithNothing) {
  for (const bool wakeFirst : {false, true}) {
    SCOPED_TRACE(wakeFirst ? "woken before the read" : "woken during the read");
    SilentPair pair;
    ASSERT_TRUE(pair.near && pair.far);
    if (wakeFirst) pair.near->WakeReader();
    std::uint8_t buffer[64];
    // Not woken, the read would wait out its ten minutes and the test's own time-out would end it.
    auto read = std::async(std::launch::async, [&] { return pair.near->Read(buffer, sizeof buffer, 600000); });
    if (!wakeFirst) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pair.near->WakeReader();
    }
    ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(read.get(), 0);
    // Woken for good: the reader loop's next read does not wait either.
    EXPECT_EQ(pair.near->Read(buffer, sizeof buffer, 600000), 0);
  }
}

}  // namespace
}  // namespace qorva
