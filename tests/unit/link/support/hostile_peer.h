// hostile_peer.h: a terminal of the tests' own on a loopback port: speaks the frame codec, and
// misbehaves as a test scripts it (trickles progress, floods, over-claims, speaks another version).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame.h"
#include "tcp_listener.h"

namespace linktest {

// What the peer holds of the block under way, from the DATA frames it read.
struct PeerBlock {
  bool started = false;
  std::uint16_t tag = 0;
  std::uint32_t length = 0;
  std::uint32_t maxTransmission = 0;  // highest DATA or POLL transmission number seen
  std::vector<std::uint8_t> data;
  std::vector<bool> have;  // per 256-byte cell

  std::uint32_t cells() const { return static_cast<std::uint32_t>(have.size()); }
  std::uint32_t Contiguous() const;  // cells in from the start
  bool Complete() const { return started && Contiguous() == cells(); }
};

class HostilePeer {
 public:
  using Frames = std::vector<std::uint8_t>;
  struct Script {
    std::uint32_t helloVersion = 1;  // what the HELLO reply says; 0: the HELLO is never answered
    bool echoNonce = true;           // false: the reply names another session
    bool answerCommands = true;      // every COMMAND done (result 1)
    // Each sound frame read, after the peer noted it in the block; whatever goes in out is sent.
    std::function<void(const qorva::FrameHeader&, const PeerBlock&, Frames& out)> onFrame;
    // About every 10 ms.
    std::function<void(std::uint64_t nowMs, const PeerBlock&, Frames& out)> onTick;
  };

  explicit HostilePeer(Script script);
  ~HostilePeer();
  bool started() const { return started_; }
  std::uint16_t port() const { return listener_.port(); }
  std::uint64_t bytesSent() const { return bytesSent_; }

 private:
  void Serve();
  void Handle(const qorva::FrameHeader& h, const std::uint8_t* payload, Frames& out);

  Script script_;
  qorva::TcpListener listener_;
  PeerBlock block_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> bytesSent_{0};
  bool started_ = false;
};

// A STATUS frame as the peer wants it; holes are (offset, length) in bytes.
void AppendStatus(HostilePeer::Frames& out, std::uint16_t tag, std::uint8_t flags, std::uint32_t a, std::uint32_t b,
                  std::uint32_t c, std::uint32_t bytesIn, std::uint32_t crc,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& holes = {});

// What a sound terminal would report of the block: complete with its CRC once every cell is in.
void AppendHonestStatus(HostilePeer::Frames& out, const PeerBlock& block);

}  // namespace linktest
