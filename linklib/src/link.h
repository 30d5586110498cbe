// link.h: one open link to a terminal: greeting, commands with repeat on loss, block writes.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../codec/block_sender.h"
#include "../codec/frame.h"
#include "../transport/transport.h"
#include "link_settings.h"

namespace qorva {

class Link {
 public:
  explicit Link(const LinkSettings& settings);
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link();

  // Opens the transport and greets the terminal (without waiting: the first command's answer shows
  // whether a terminal is there). Gives 1, or 0 and a reason.
  int Open(std::string& why);
  bool isOpen() const { return transport_ != nullptr; }

  // Says goodbye (best effort) and closes.
  void Close();

  // Sends a command and waits up to timeoutMs for its answer, repeating the request when it seems lost
  // (the terminal answers a repeat without acting twice). Gives 1 when the terminal carried it out;
  // status gets the terminal's result.
  int Command(std::uint32_t code, std::uint32_t parameter, std::uint32_t value, std::uint32_t timeoutMs,
              std::uint16_t& status, std::string& why);

  // Sends a block; gives 1 once the terminal confirmed its length and checksum. The block is driven by a
  // worker thread; progress (0..100, rising) is handed to the caller's thread through onProgress, which
  // may take as long as it likes without stalling the transfer. Fails after timeoutMs without progress.
  int WriteBlock(const std::uint8_t* data, std::uint32_t length, std::uint8_t dataType, std::uint32_t timeoutMs,
                 const std::function<void(int)>& onProgress, std::string& why);

  // Makes a block write under way give up at once (the link is being closed from inside it).
  void Abort() { abort_ = true; }

  // Counters of the last block write, for tests and benchmarks.
  struct BlockCounters {
    std::uint64_t payloadBytesSent = 0;
    std::uint64_t resentBytes = 0;
    std::uint32_t unitBytes = 0;
  };
  BlockCounters lastBlockCounters() const { return lastCounters_; }

 private:
  struct Incoming {
    FrameHeader header;
    std::vector<std::uint8_t> payload;
    std::uint64_t atMs;
  };

  void ReadLoop();
  void StopReader();
  int Send(const std::vector<std::uint8_t>& bytes, std::uint32_t timeoutMs, std::string& why);
  // Waits until a frame arrives, the link breaks or untilMs passes; gives the frames that came.
  std::deque<Incoming> TakeFrames(std::uint64_t untilMs);
  int RunBlock(const std::uint8_t* data, std::uint32_t length, std::uint8_t dataType, std::uint32_t timeoutMs,
               const std::function<void(int)>& publish, std::string& why);
  std::uint32_t RepeatMs() const;

  LinkSettings settings_;
  std::unique_ptr<Transport> transport_;
  SendTuning tuning_;
  LineQuality quality_;
  std::size_t batchBytes_ = 0;

  std::thread reader_;
  std::atomic<bool> stopReader_{false};
  std::atomic<bool> abort_{false};
  std::mutex inboxLock_;
  std::condition_variable inboxSignal_;
  std::deque<Incoming> inbox_;
  bool broken_ = false;
  std::string brokenWhy_;
  std::mutex writeLock_;

  std::uint32_t nonce_ = 0;
  std::uint32_t terminalVersion_ = 0;  // from the greeting's answer; 0 until it came
  std::uint16_t commandNumber_ = 0;
  std::uint16_t blockTag_ = 0;
  std::uint16_t lastBlockTag_ = 0;
  std::uint32_t lastBlockCrc_ = 0;
  bool haveLastBlock_ = false;
  BlockCounters lastCounters_;
};

std::uint64_t NowMs();

}  // namespace qorva
