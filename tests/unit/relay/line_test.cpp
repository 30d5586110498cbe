// The line model on a virtual clock: exact byte times, no saved credit, latency, transmit buffer, flips.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "line.h"

namespace {

using relay::LineConfig;
using relay::LineDirection;

int64_t wireEndNs(uint32_t baud, uint64_t index) {
    return static_cast<int64_t>(static_cast<__int128>(index + 1) * 10'000'000'000LL / baud);
}

std::vector<uint8_t> pattern(size_t n, uint64_t seed) {
    relay::SeededRandom r(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(r.next());
    return v;
}

struct ScheduleCase {
    uint32_t baud;
    int64_t latencyNs;
};

class LineSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(LineSchedule, EachByteLeavesAtItsWireEndPlusLatencyAndNotBefore) {
    const ScheduleCase c = GetParam();
    LineConfig cfg;
    cfg.baud = c.baud;
    cfg.latencyNs = c.latencyNs;
    cfg.bufferBytes = 64;
    LineDirection line(cfg);
    const std::vector<uint8_t> data = pattern(64, 3);
    const int64_t t0 = 5'000'000'000;
    line.accept(data.data(), data.size(), t0);
    EXPECT_EQ(line.room(t0), 1u) << "only the byte on the wire has left the transmit buffer";

    std::vector<uint8_t> out;
    for (uint64_t k = 0; k < data.size(); ++k) {
        const int64_t due = t0 + wireEndNs(c.baud, k) + c.latencyNs;
        line.release(due - 1, out);
        ASSERT_EQ(out.size(), k) << "byte " << k << " released early";
        EXPECT_EQ(line.nextReleaseNs(), due);
        line.release(due, out);
        ASSERT_EQ(out.size(), k + 1) << "byte " << k << " not released on time";
    }
    EXPECT_EQ(out, data);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(line.nextReleaseNs(), -1);
}

INSTANTIATE_TEST_SUITE_P(Rates, LineSchedule,
                         ::testing::Values(ScheduleCase{9600, 0}, ScheduleCase{115200, 0}, ScheduleCase{921600, 0},
                                           ScheduleCase{921600, 16'000'000}, ScheduleCase{115200, 250'000'000}),
                         [](const ::testing::TestParamInfo<ScheduleCase>& info) {
                             return "baud" + std::to_string(info.param.baud) + "_latency" +
                                    std::to_string(info.param.latencyNs / 1'000'000) + "ms";
                         });

TEST(Line, IdleTimeSavesNoCredit) {
    LineConfig cfg;
    cfg.baud = 115200;
    LineDirection line(cfg);
    const std::vector<uint8_t> data = pattern(200, 4);
    std::vector<uint8_t> out;
    line.accept(data.data(), 100, 0);
    line.release(3'000'000'000, out);  // long idle spell after the first 100 bytes
    ASSERT_EQ(out.size(), 100u);
    const int64_t t1 = 3'000'000'000;
    line.accept(data.data() + 100, 100, t1);
    line.release(t1, out);
    EXPECT_EQ(out.size(), 100u) << "bytes went out at once after an idle spell";
    // The second batch takes its full wire time again.
    line.release(t1 + wireEndNs(115200, 98), out);
    EXPECT_EQ(out.size(), 199u);
    line.release(t1 + wireEndNs(115200, 99), out);
    EXPECT_EQ(out, data);
}

TEST(Line, BytesArrivingWhileBusyQueueBehindTheLine) {
    LineConfig cfg;
    cfg.baud = 921600;
    cfg.bufferBytes = 1000;
    LineDirection line(cfg);
    const std::vector<uint8_t> data = pattern(20, 5);
    line.accept(data.data(), 10, 0);
    // Ten more bytes arrive while the first ten are still on the wire: they follow without a gap.
    line.accept(data.data() + 10, 10, wireEndNs(921600, 4));
    std::vector<uint8_t> out;
    line.release(wireEndNs(921600, 18), out);
    EXPECT_EQ(out.size(), 19u);
    line.release(wireEndNs(921600, 19), out);
    EXPECT_EQ(out, data);
}

TEST(Line, TransmitBufferLimitsWhatTheSourceMayHandOver) {
    LineConfig cfg;
    cfg.baud = 115200;
    cfg.bufferBytes = 100;
    LineDirection line(cfg);
    EXPECT_EQ(line.room(0), 100u);
    const std::vector<uint8_t> data = pattern(100, 6);
    line.accept(data.data(), data.size(), 0);
    EXPECT_EQ(line.room(0), 1u) << "the first byte is on the wire at once, the rest wait";
    // After 10 bytes have left the wire (and the 11th has begun), 11 places are free.
    EXPECT_EQ(line.room(wireEndNs(115200, 9)), 11u);
    EXPECT_EQ(line.room(wireEndNs(115200, 99)), 100u);
}

// A source that always fills the buffer, served every millisecond: the bytes released over a
// second must be the line rate, with or without latency (latency must not cost throughput).
TEST(Line, SaturatedLineDeliversTheLineRate) {
    for (uint32_t baud : {115200u, 921600u}) {
        for (int64_t latency : {int64_t{0}, int64_t{16'000'000}}) {
            LineConfig cfg;
            cfg.baud = baud;
            cfg.latencyNs = latency;
            LineDirection line(cfg);
            const std::vector<uint8_t> chunk = pattern(4096, 7);
            std::vector<uint8_t> out;
            size_t atStart = 0;
            for (int64_t t = 0; t <= 2'000'000'000; t += 1'000'000) {
                const size_t room = line.room(t);
                line.accept(chunk.data(), room, t);
                line.release(t, out);
                if (t == 500'000'000) atStart = out.size();
            }
            const double perSecond = static_cast<double>(out.size() - atStart) / 1.5;
            EXPECT_NEAR(perSecond, baud / 10.0, 2.0) << baud << " baud, latency " << latency;
        }
    }
}

TEST(Line, FlipsChangeOneBitEachAtTheSameBytesForTheSameSeed) {
    const std::vector<uint8_t> data = pattern(1 << 20, 8);
    auto run = [&](uint64_t seed, uint64_t every, uint64_t& flips) {
        LineConfig cfg;
        cfg.baud = 1'000'000;
        cfg.flipEvery = every;
        cfg.seed = seed;
        cfg.bufferBytes = data.size();
        LineDirection line(cfg);
        // Hand the bytes over in uneven pieces: flips depend on byte positions, not on read sizes.
        size_t at = 0, piece = 1;
        while (at < data.size()) {
            const size_t n = std::min(piece, data.size() - at);
            line.accept(data.data() + at, n, 0);
            at += n;
            piece = piece * 7 % 5003 + 1;
        }
        std::vector<uint8_t> out;
        line.release(INT64_MAX / 2, out);
        flips = line.flips();
        return out;
    };
    uint64_t flips = 0;
    const std::vector<uint8_t> out = run(42, 1000, flips);
    ASSERT_EQ(out.size(), data.size());
    uint64_t changedBits = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        const int bits = __builtin_popcount(static_cast<unsigned>(data[i] ^ out[i]));
        EXPECT_LE(bits, 1) << "byte " << i;
        changedBits += static_cast<uint64_t>(bits);
    }
    EXPECT_EQ(changedBits, flips);
    // About one per 1000 bytes: 1048.6 expected, standard deviation about 32.
    EXPECT_GT(flips, 900u);
    EXPECT_LT(flips, 1200u);

    uint64_t again = 0;
    EXPECT_EQ(run(42, 1000, again), out);
    EXPECT_EQ(again, flips);
    uint64_t other = 0;
    EXPECT_NE(run(43, 1000, other), out);
    uint64_t none = 1;
    EXPECT_EQ(run(42, 0, none), data);
    EXPECT_EQ(none, 0u);
}

// A broken line: what comes after the first cutAfter bytes is lost for cutNs, then bytes pass again.
TEST(LineCut, LosesWhatComesDuringTheBreakOnly) {
    LineConfig cfg;
    cfg.baud = 921600;
    cfg.bufferBytes = 1 << 20;
    cfg.cutAfter = 100;
    cfg.cutNs = 1'000'000'000;
    LineDirection line(cfg);
    const std::vector<uint8_t> data = pattern(300, 9);
    line.accept(data.data(), 150, 0);                // the break begins within this read
    line.accept(data.data() + 150, 50, 500'000'000);  // during the break
    line.accept(data.data() + 200, 100, 1'000'000'000);  // after it
    std::vector<uint8_t> out;
    line.release(10'000'000'000, out);
    std::vector<uint8_t> expected(data.begin(), data.begin() + 100);
    expected.insert(expected.end(), data.begin() + 200, data.end());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(line.bytesCut(), 100u);
}

}  // namespace

