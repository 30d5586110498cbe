// The relay program end to end: bytes intact both ways over TCP and a pty, flips as counted, latency, errors.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"
#include "line.h"

namespace {

// The path of the relay executable that every test starts, taken from the PICTAVO_RELAY_PATH
// macro, which the build must define.
const std::string kRelay = PICTAVO_RELAY_PATH;

// The same seed gives the same bytes, so a failing run can be repeated exactly. Only the low byte
// of each next() value is kept.
std::vector<uint8_t> randomBytes(size_t n, uint64_t seed) {
    relay::SeededRandom r(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(r.next());
    return v;
}

// O_NOCTTY keeps the test process from taking the pty as its controlling terminal. cfmakeraw turns
// off echo, canonical input and newline translation, so the random bytes cross the pty unchanged.
int openPtyRaw(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Loops over short writes and retries on EINTR. Any other error, or a write that returns 0, gives
// false. Empty data gives true at once.
bool writeAll(int fd, const std::vector<uint8_t>& data) {
    size_t at = 0;
    while (at < data.size()) {
        const ssize_t n = write(fd, data.data() + at, data.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// Reads until `want` bytes came, the stream ended, or nothing came for idleMs.
std::vector<uint8_t> readBytes(int fd, size_t want, int idleMs) {
    // Collects into got, which can end up longer than want because each read takes up to 8192
    // bytes.
    std::vector<uint8_t> got;
    uint8_t buf[8192];
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        // The idle wait restarts after every chunk, so the whole call can last well past idleMs. A
        // timeout (0) or a poll error (negative) ends the read with what came so far.
        if (poll(&p, 1, idleMs) <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        // A read of 0 means the peer closed its side. The caller tells a short stream from a
        // complete one only by the size.
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

// Sends `data` from one descriptor while reading the same amount on the other.
std::vector<uint8_t> carry(int from, int to, const std::vector<uint8_t>& data) {
    // The writer runs on its own thread because the relay paces bytes at the baud rate. Writing
    // all of the data before reading could block once the socket and relay buffers are full. The
    // lambda captures from and data by reference, so the join must come before returning.
    std::thread writer([&] { writeAll(from, data); });
    std::vector<uint8_t> got = readBytes(to, data.size(), 5000);
    writer.join();
    return got;
}

TEST(RelayProgram, CarriesBytesUnchangedBothWaysBetweenTcpEndpoints) {
    relay::RelayRun run;
    std::string error;
    // At 20000000 baud and 10 bits per byte, the line moves 2,000,000 bytes/s, so 300000 bytes
    // take about 0.15 s. Port 0 on both endpoints lets the system choose free ports, which come
    // back in run.port.
    ASSERT_TRUE(relay::startRelay(kRelay, {"--baud", "20000000"}, "tcp-listen:0", "tcp-listen:0", run, error)) << error;
    const int a = relay::connectLoopback(run.port[0]);
    const int b = relay::connectLoopback(run.port[1]);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const std::vector<uint8_t> ab = randomBytes(300000, 1), ba = randomBytes(200000, 2);
    std::vector<uint8_t> gotBa;
    // Both directions run at the same time, so each one is checked while the other is busy.
    std::thread reverse([&] { gotBa = carry(b, a, ba); });
    const std::vector<uint8_t> gotAb = carry(a, b, ab);
    reverse.join();
    // Comparing with == keeps a failure message down to the size instead of printing hundreds of
    // thousands of bytes.
    EXPECT_TRUE(gotAb == ab) << "a->b: " << gotAb.size() << " bytes arrived, content differs or is short";
    EXPECT_TRUE(gotBa == ba) << "b->a: " << gotBa.size() << " bytes arrived, content differs or is short";
    // Closing one side passes the end of stream on; the relay ends once both sides have closed.
    shutdown(a, SHUT_WR);
    EXPECT_EQ(readBytes(b, 1, 5000).size(), 0u);
    close(b);
    close(a);
    relay::RelayCounters c;
    // finishRelay waits up to 5000 ms for the relay to exit and fills the counters. Index 0 is a
    // to b and index 1 is b to a, in the order the endpoints were given. Flips must be zero
    // because no --flip-every was passed.
    ASSERT_TRUE(relay::finishRelay(run, 5000, c, error)) << error;
    EXPECT_EQ(c.bytes[0], ab.size());
    EXPECT_EQ(c.bytes[1], ba.size());
    EXPECT_EQ(c.flips[0] + c.flips[1], 0u);
}

TEST(RelayProgram, CarriesBytesBetweenAPtyAndATcpConnection) {
    std::string error;
    // The process id in the link name keeps parallel runs from using the same path.
    const std::string link = ::testing::TempDir() + "relay-test-pty-" + std::to_string(getpid());

    // The TCP side listens in the test, so the relay's connecting endpoint is covered too.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so bind picks a free one, and getsockname reads it
    // back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string target = "tcp:127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    relay::RelayRun run2;
    // At 2000000 baud the line carries 200000 bytes/s, so each 60000-byte transfer takes about 0.3
    // s.
    ASSERT_TRUE(relay::startRelay(kRelay, {"--baud", "2000000"}, "pty:" + link, target, run2, error)) << error;
    // The relay connects while it starts. The listen backlog holds that connection until this
    // accept takes it.
    const int sock = accept(listener, nullptr, nullptr);
    ASSERT_GE(sock, 0);
    char resolved[256] = {};
    // readlink writes no terminating NUL. The zeroed buffer and the size minus one leave room for
    // it, so the text is terminated.
    ASSERT_GT(readlink(link.c_str(), resolved, sizeof resolved - 1), 0) << "no link at " << link;
    EXPECT_EQ(std::string(resolved), run2.pty[0]);
    const int tty = openPtyRaw(link);
    ASSERT_GE(tty, 0);

    const std::vector<uint8_t> toTcp = randomBytes(60000, 3), toTty = randomBytes(60000, 4);
    // Unlike the TCP test, the directions run one after the other here.
    EXPECT_TRUE(carry(tty, sock, toTcp) == toTcp);
    EXPECT_TRUE(carry(sock, tty, toTty) == toTty);
    // A pty never ends by itself: the relay ends when the TCP side closes.
    close(sock);
    relay::RelayCounters c;
    // The tty is still open at this point, so the relay's exit can only come from the TCP side
    // closing.
    ASSERT_TRUE(relay::finishRelay(run2, 5000, c, error)) << error;
    EXPECT_EQ(c.bytes[0], toTcp.size());
    EXPECT_EQ(c.bytes[1], toTty.size());
    EXPECT_NE(access(link.c_str(), F_OK), 0) << "the relay left its pty link behind";
    close(tty);
    close(listener);
}

// Runs `data` a->b through a relay flipping bits a->b only; returns what arrived and the counters.
std::vector<uint8_t> throughNoisyRelay(const std::vector<uint8_t>& data, const std::string& seed,
                                       relay::RelayCounters& c) {
    relay::RelayRun run;
    std::string error;
    const std::vector<std::string> options{"--baud", "20000000", "--flip-every", "2000", "--flip-dir", "a2b",
                                           "--seed", seed};
    // ADD_FAILURE is used because ASSERT cannot return from a function that returns a value. The
    // empty result then makes the caller's size check fail.
    if (!relay::startRelay(kRelay, options, "tcp-listen:0", "tcp-listen:0", run, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    const int a = relay::connectLoopback(run.port[0]);
    const int b = relay::connectLoopback(run.port[1]);
    // Traffic from b to a on the clean direction shows that flipping stays on the direction
    // --flip-dir names.
    const std::vector<uint8_t> back = randomBytes(50000, 9);
    std::vector<uint8_t> gotBack;
    std::thread reverse([&] { gotBack = carry(b, a, back); });
    std::vector<uint8_t> got = carry(a, b, data);
    reverse.join();
    EXPECT_TRUE(gotBack == back) << "the clean direction changed";
    close(a);
    close(b);
    // A failed finish is recorded, but the bytes that arrived are still returned for the caller's
    // checks.
    if (!relay::finishRelay(run, 5000, c, error)) ADD_FAILURE() << error;
    return got;
}

TEST(RelayProgram, FlipsExactlyTheBitsItCountsAndRepeatsThemForTheSameSeed) {
    const std::vector<uint8_t> data = randomBytes(400000, 5);
    relay::RelayCounters c;
    const std::vector<uint8_t> got = throughNoisyRelay(data, "77", c);
    ASSERT_EQ(got.size(), data.size());
    uint64_t bits = 0;
    size_t bytesHit = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        // XOR leaves a set bit for each bit the relay changed in this byte, and popcount counts
        // them.
        const int n = __builtin_popcount(static_cast<unsigned>(data[i] ^ got[i]));
        bits += static_cast<uint64_t>(n);
        bytesHit += n ? 1 : 0;
    }
    EXPECT_EQ(bits, c.flips[0]);
    // With bits equal to flips and bytesHit equal to flips, every flip fell on a different byte
    // and changed exactly one bit there.
    EXPECT_EQ(bytesHit, c.flips[0]) << "a byte was hit more than once";
    EXPECT_EQ(c.flips[1], 0u);
    // 400000 bytes at one flip per 2000 bytes gives 200 expected; the bounds allow 60 either way.
    EXPECT_GT(c.flips[0], 140u);  // 200 expected for one per 2000 bytes
    EXPECT_LT(c.flips[0], 260u);

    relay::RelayCounters again;
    // A second relay run with seed 77 must reproduce the same output byte for byte and the same
    // count.
    EXPECT_TRUE(throughNoisyRelay(data, "77", again) == got) << "the same seed gave other flips";
    EXPECT_EQ(again.flips[0], c.flips[0]);
}

TEST(RelayProgram, LatencyDelaysEachDirection) {
    relay::RelayRun run;
    std::string error;
    // At 1000000 baud one byte's wire time is 10 µs, so the timing below is almost all latency.
    // The checks against 0.150 s below read --latency 150 as milliseconds.
    ASSERT_TRUE(relay::startRelay(kRelay, {"--baud", "1000000", "--latency", "150"}, "tcp-listen:0", "tcp-listen:0",
                                  run, error))
        << error;
    const int a = relay::connectLoopback(run.port[0]);
    const int b = relay::connectLoopback(run.port[1]);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const double start = relay::monotonicSeconds();
    ASSERT_TRUE(writeAll(a, {0x5A}));
    // Nothing may arrive before the latency has passed; the byte arrives after it.
    EXPECT_TRUE(readBytes(b, 1, 100).empty()) << "a byte overtook the latency";
    ASSERT_EQ(readBytes(b, 1, 5000), std::vector<uint8_t>{0x5A});
    const double oneWay = relay::monotonicSeconds() - start;
    ASSERT_TRUE(writeAll(b, {0xA5}));
    ASSERT_EQ(readBytes(a, 1, 5000), std::vector<uint8_t>{0xA5});
    // Both legs are timed from before the first write, so the round trip holds two latencies: at
    // least 0.300 s.
    const double roundTrip = relay::monotonicSeconds() - start;
    EXPECT_GE(oneWay, 0.150);
    EXPECT_GE(roundTrip, 0.300);
    close(a);
    close(b);
    relay::RelayCounters c;
    EXPECT_TRUE(relay::finishRelay(run, 5000, c, error)) << error;
}

// The arguments that follow the program path, and the exit code the relay must give for them.
struct BadCommand {
    std::vector<std::string> args;
    int exitCode;
};

// The cases up to and including "serial" expect exit code 2; the connect timeout and the missing
// device expect 1.
TEST(RelayProgram, RefusesBadCommandLinesAndUnreachableEndpoints) {
    const std::vector<BadCommand> cases = {
        {{"tcp-listen:0"}, 2},
        {{"tcp-listen:0", "tcp-listen:0", "tcp-listen:0"}, 2},
        {{"--baud", "fast", "tcp-listen:0", "tcp-listen:0"}, 2},
        {{"--baud", "5", "tcp-listen:0", "tcp-listen:0"}, 2},
        {{"--latency", "-3", "tcp-listen:0", "tcp-listen:0"}, 2},
        {{"--flip-every", "0", "tcp-listen:0", "tcp-listen:0"}, 2},
        {{"--flip-dir", "up", "tcp-listen:0", "tcp-listen:0"}, 2},
        {{"--wobble", "tcp-listen:0", "tcp-listen:0"}, 2},
        {{"tcp-listen:99999", "tcp-listen:0"}, 2},
        {{"tcp:nohost", "tcp-listen:0"}, 2},
        {{"serial", "tcp-listen:0"}, 2},
        {{"--connect-timeout", "0", "tcp:127.0.0.1:1", "tcp-listen:0"}, 1},
        {{"/nonexistent/device", "tcp-listen:0"}, 1},
    };
    for (const BadCommand& bad : cases) {
        // argv[0] is the relay path; each case's arguments follow it.
        std::vector<std::string> argv{kRelay};
        argv.insert(argv.end(), bad.args.begin(), bad.args.end());
        relay::ChildProcess p;
        std::string error;
        ASSERT_TRUE(p.start(argv, "", true, error)) << error;
        int code = -1;
        // Each case has at least one argument, so bad.args[0] always exists for the message.
        ASSERT_TRUE(p.wait(5000, code)) << "the relay did not stop for " << bad.args[0];
        std::string joined;
        for (const auto& s : bad.args) joined += s + " ";
        EXPECT_EQ(code, bad.exitCode) << joined;
    }
}

}  // namespace
