// The emulated serial line of one direction: schedule, latency and bit flips.
#include "line.h"

#include <cmath>

namespace relay {

uint64_t SeededRandom::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SeededRandom::unit() {
    return (static_cast<double>(next() >> 11) + 1.0) / 9007199254740992.0;  // 2^53
}

LineDirection::LineDirection(const LineConfig& config) : config_(config), random_(config.seed) {
    if (config_.baud == 0) config_.baud = 1;
    if (config_.bufferBytes == 0) config_.bufferBytes = 1;
    if (config_.flipEvery) untilFlip_ = drawGap();
}

uint64_t LineDirection::drawGap() {
    // Geometric gap: each byte is hit with probability 1/flipEvery, so the mean distance is flipEvery.
    if (config_.flipEvery <= 1) return 0;
    const double p = 1.0 / static_cast<double>(config_.flipEvery);
    const double gap = std::floor(std::log(random_.unit()) / std::log1p(-p));
    return gap > 1e18 ? static_cast<uint64_t>(1e18) : static_cast<uint64_t>(gap);
}

int64_t LineDirection::wireEnd(int64_t runStartNs, uint64_t index) const {
    const __int128 ns = static_cast<__int128>(index + 1) * 10'000'000'000LL / config_.baud;
    return runStartNs + static_cast<int64_t>(ns);
}

__int128 LineDirection::bytesEndedBy(int64_t elapsedNs) const {
    // Count of indexes i with wireEnd(i) - start <= elapsed, the exact inverse of wireEnd's rounding.
    return ((static_cast<__int128>(elapsedNs) + 1) * config_.baud - 1) / 10'000'000'000LL;
}

size_t LineDirection::room(int64_t nowNs) const {
    if (runCount_ == 0 || nowNs < runStartNs_) return runCount_ == 0 ? config_.bufferBytes : 0;
    // Bytes of the run whose wire time has not begun yet are still in the transmit buffer.
    const __int128 begun = bytesEndedBy(nowNs - runStartNs_) + 1;
    const __int128 waiting = static_cast<__int128>(runCount_) - begun;
    if (waiting <= 0) return config_.bufferBytes;
    if (waiting >= static_cast<__int128>(config_.bufferBytes)) return 0;
    return config_.bufferBytes - static_cast<size_t>(waiting);
}

void LineDirection::accept(const uint8_t* data, size_t length, int64_t nowNs) {
    if (config_.cutAfter != 0) {
        if (cutUntilNs_ < 0 && accepted_ + length > config_.cutAfter) {
            const size_t keep = static_cast<size_t>(config_.cutAfter - accepted_);
            take(data, keep, nowNs);
            cutUntilNs_ = nowNs + config_.cutNs;
            cut_ += length - keep;
            return;
        }
        if (cutUntilNs_ >= 0 && nowNs < cutUntilNs_) {
            cut_ += length;
            return;
        }
    }
    take(data, length, nowNs);
}

void LineDirection::take(const uint8_t* data, size_t length, int64_t nowNs) {
    if (length == 0) return;
    // An idle line starts a new run at the arrival time: no credit is carried over.
    if (runCount_ == 0 || wireEnd(runStartNs_, runCount_ - 1) <= nowNs) {
        runStartNs_ = nowNs;
        runCount_ = 0;
    }
    Chunk chunk;
    chunk.data.assign(data, data + length);
    chunk.runStartNs = runStartNs_;
    chunk.firstIndex = runCount_;
    if (config_.flipEvery) {
        size_t at = 0;
        while (at < length) {
            if (untilFlip_ >= length - at) {
                untilFlip_ -= length - at;
                break;
            }
            at += untilFlip_;
            chunk.data[at] ^= static_cast<uint8_t>(1u << (random_.next() % 8));
            ++flips_;
            ++at;
            untilFlip_ = drawGap();
        }
    }
    runCount_ += length;
    accepted_ += length;
    chunks_.push_back(std::move(chunk));
}

size_t LineDirection::release(int64_t nowNs, std::vector<uint8_t>& out) {
    size_t moved = 0;
    while (!chunks_.empty()) {
        Chunk& c = chunks_.front();
        const int64_t cutoff = nowNs - config_.latencyNs;
        if (cutoff < c.runStartNs) break;
        // Bytes of this chunk whose wire end is <= cutoff: index < (cutoff-start)*baud/1e10.
        const __int128 done = bytesEndedBy(cutoff - c.runStartNs);
        const __int128 upto = done - static_cast<__int128>(c.firstIndex);  // bytes of the chunk done
        if (upto <= static_cast<__int128>(c.sent)) break;
        const size_t end = upto >= static_cast<__int128>(c.data.size()) ? c.data.size() : static_cast<size_t>(upto);
        out.insert(out.end(), c.data.begin() + static_cast<std::ptrdiff_t>(c.sent),
                   c.data.begin() + static_cast<std::ptrdiff_t>(end));
        moved += end - c.sent;
        c.sent = end;
        if (c.sent < c.data.size()) break;
        chunks_.pop_front();
    }
    released_ += moved;
    return moved;
}

int64_t LineDirection::nextReleaseNs() const {
    if (chunks_.empty()) return -1;
    const Chunk& c = chunks_.front();
    return wireEnd(c.runStartNs, c.firstIndex + c.sent) + config_.latencyNs;
}

}  // namespace relay
