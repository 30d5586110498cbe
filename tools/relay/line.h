// The emulated serial line of one direction: serialisation at a byte rate, one-way latency, bit flips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace relay {

// Deterministic generator (splitmix64), so a seed gives the same flips on every machine.
class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // Uniform in (0, 1].
    double unit();

private:
    uint64_t state_;
};

struct LineConfig {
    uint32_t baud = 115200;        // bits per second; 10 bits per byte on the wire (8N1)
    int64_t latencyNs = 0;         // added to each byte after it has crossed the wire
    uint64_t flipEvery = 0;        // average bytes per flipped bit; 0 = no flips
    uint64_t seed = 1;
    size_t bufferBytes = 4096;     // bytes that may wait for the wire (a UART's transmit buffer)
    // A broken line: once cutAfter bytes were taken (0: never), what comes in the next cutNs is lost.
    uint64_t cutAfter = 0;
    int64_t cutNs = 0;
};

// Times are nanoseconds on any monotonic clock. The line never saves up credit:
// a byte starts on the wire at the later of its arrival and the end of the
// previous byte, so after an idle spell the rate is the same as before it.
class LineDirection {
public:
    explicit LineDirection(const LineConfig& config);

    // Bytes the line takes now without passing its transmit buffer.
    size_t room(int64_t nowNs) const;
    // Takes bytes that arrived from the source at nowNs; flips bits as configured.
    void accept(const uint8_t* data, size_t length, int64_t nowNs);
    // Appends to out every byte whose release time (wire end + latency) is <= nowNs.
    size_t release(int64_t nowNs, std::vector<uint8_t>& out);
    // Release time of the next queued byte; -1 when nothing is queued.
    int64_t nextReleaseNs() const;
    bool empty() const { return chunks_.empty(); }

    uint64_t bytesAccepted() const { return accepted_; }
    uint64_t bytesReleased() const { return released_; }
    uint64_t flips() const { return flips_; }
    uint64_t bytesCut() const { return cut_; }
    double bytesPerSecond() const { return config_.baud / 10.0; }

private:
    struct Chunk {
        std::vector<uint8_t> data;
        size_t sent = 0;          // bytes of data already released
        int64_t runStartNs = 0;   // start of the busy run the chunk belongs to
        uint64_t firstIndex = 0;  // index within that run of data[0]
    };
    // End of byte `index` of a run on the wire, exact for any baud (no rounding drift).
    int64_t wireEnd(int64_t runStartNs, uint64_t index) const;
    // Bytes of a run whose wire end lies within elapsedNs of the run's start.
    __int128 bytesEndedBy(int64_t elapsedNs) const;
    uint64_t drawGap();
    void take(const uint8_t* data, size_t length, int64_t nowNs);

    LineConfig config_;
    SeededRandom random_;
    std::deque<Chunk> chunks_;
    int64_t runStartNs_ = 0;
    uint64_t runCount_ = 0;       // bytes scheduled in the current busy run
    uint64_t untilFlip_ = 0;      // clean bytes before the next flipped one
    uint64_t accepted_ = 0;
    uint64_t released_ = 0;
    uint64_t flips_ = 0;
    int64_t cutUntilNs_ = -1;     // the end of the break, once it began
    uint64_t cut_ = 0;            // bytes lost in the break
};

}  // namespace relay
