// link.h: one open link to a terminal: greeting, commands with repeat on loss, block writes.
#pragma once
#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../codec/block_sender.h"
#include "../codec/frame.h"
#include "../transport/transport.h"
#include "clock.h"
#include "inbox.h"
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

  // Says goodbye (best effort, within 200 ms) and closes.
  void Close();

  // Every call ends by its time-out plus the time its bytes need at the minimum rate (call_budget.h),
  // whatever the terminal does; and only answers of this session count: frames that come before the
  // terminal's answer to the greeting (this session's nonce, protocol version 1) are set aside and the
  // greeting is sent again, and a different version fails the call.

  // Sends a command and waits up to timeoutMs for its answer, repeating the request when it seems lost
  // (the terminal answers a repeat without acting twice). Gives 1 when the terminal carried it out;
  // status gets the terminal's result.
  //
  // Inside an update this link started, the block command for the block just written returns at once
  // with 1 when everything the library knows says it will succeed (its length is the block's, its
  // index in range); its answer is taken by the calls that follow. Any failure it still brings (a
  // refusal, no room, the block not arriving whole) makes the next command that waits for its answer
  // fail (the update's end, 129/1, always does): no failure is reported as success. A command that
  // waits returns only once every earlier block and command is settled.
  int Command(std::uint32_t code, std::uint32_t parameter, std::uint32_t value, std::uint32_t timeoutMs,
              std::uint16_t& status, std::string& why);

  // Sends a block; gives 1 once the terminal confirmed its length and checksum. Inside an update this
  // link started, it gives 1 once every byte went out (the block is copied, so the caller may reuse
  // its buffer): the confirmation is awaited by the calls that follow, which send repairs as needed,
  // and a block that does not arrive whole fails the next call. The block is driven by a
  // worker thread; progress (0..100, rising) is handed to the caller's thread through onProgress, which
  // may take as long as it likes without stalling the transfer. Fails after timeoutMs without progress,
  // and once the call's budget (timeoutMs plus length at the minimum rate, retries included) is spent.
  int WriteBlock(const std::uint8_t* data, std::uint32_t length, std::uint8_t dataType, std::uint32_t timeoutMs,
                 const std::function<void(int)>& onProgress, std::string& why);

  // The payload of the last answer a successful command got (the content query's answer).
  const std::vector<std::uint8_t>& lastAnswer() const { return lastAnswer_; }

  // The terminal name of this session's greeting answer; false while that answer has not come.
  bool TerminalName(std::string& name) const;

  // Makes a block write under way give up at once (the link is being closed from inside it).
  void Abort() { abort_ = true; }

  // Counters of the last block write, for tests and benchmarks.
  struct BlockCounters {
    std::uint64_t payloadBytesSent = 0;
    std::uint64_t resentBytes = 0;
    std::uint32_t unitBytes = 0;
    std::uint64_t storedBytesSent = 0;  // data bytes as they went on the line (deflated units smaller)
  };
  BlockCounters lastBlockCounters() const { return lastCounters_; }

  // The most the frames waiting to be taken ever held (bytes as the inbox charges them), and its limit.
  std::size_t inboxPeakBytes() const { return inbox_.peakBytes(); }
  static constexpr std::size_t kInboxCapacity = 256 * 1024;

  // Calls that had to wait for the terminal with nothing left to send (for the benchmark).
  static std::uint64_t CallWaits();

 private:
  enum class Session { kGreeting, kReady, kOtherVersion };

  void ReadLoop();
  void StopReader();
  // Writes bytes: fails when no byte goes out for timeoutMs or deadlineMs passes.
  int Send(const std::vector<std::uint8_t>& bytes, std::uint32_t timeoutMs, std::uint64_t deadlineMs,
           std::string& why);
  // Whether the terminal answered the greeting, and with which version (why says so for another one).
  Session SessionState(std::string& why) const;
  // Sends the greeting again while its answer is missing: at once when asked (answers came before it,
  // so it was lost), otherwise once a repeat interval passed. Gives 0 when the write failed.
  int GreetAgain(bool now, std::uint32_t timeoutMs, std::uint64_t deadlineMs, std::string& why);
  int RunBlock(const std::uint8_t* data, std::uint32_t length, std::uint8_t dataType, std::uint32_t timeoutMs,
               std::uint64_t deadlineMs, const std::function<void(int)>& publish, std::string& why);
  std::uint32_t RepeatMs() const;

  // A block that was handed over (its write returned) and is not confirmed yet.
  struct HandedOver {
    std::vector<std::uint8_t> copy;
    std::unique_ptr<BlockSender> sender;
    std::uint32_t timeoutMs = 0;
    std::uint64_t deadlineMs = 0;
    std::uint64_t lastProgressMs = 0;
  };
  // A command that returned before its answer.
  struct OwedAnswer {
    std::vector<std::uint8_t> request;
    std::uint16_t number = 0;
    std::uint32_t code = 0;
    std::uint32_t timeoutMs = 0;
    std::uint64_t sentMs = 0;
    std::uint64_t repeatAtMs = 0;
    std::uint32_t repeatGapMs = 0;
  };
  // Takes a frame meant for the handed-over block or an owed answer; false when it is for the caller.
  bool TakeBackground(const Incoming& in);
  // Ends the handed-over block when it is confirmed or failed; repeats owed requests and ends those
  // that got no answer in time. Gives 0 when writing failed.
  int SettleBackground(std::uint32_t timeoutMs, std::uint64_t deadlineMs, std::string& why);
  // Appends the handed-over block's repairs and polls.
  std::size_t ProduceBackground(std::vector<std::uint8_t>& out, std::uint64_t nowMs);
  // When the background next needs attention without a frame arriving.
  std::uint64_t NextBackgroundMs() const;
  bool BackgroundSettled() const { return handedOver_ == nullptr && owed_.empty(); }
  // Whether a block command may return before its answer.
  bool MayDefer(std::uint32_t code, std::uint32_t parameter, std::uint32_t value) const;
  void ResetBackground();
  void CountWait(bool& counted);

  LinkSettings settings_;
  std::unique_ptr<Transport> transport_;
  SendTuning tuning_;
  LineQuality quality_;
  std::size_t batchBytes_ = 0;

  std::thread reader_;
  std::atomic<bool> stopReader_{false};
  std::atomic<bool> abort_{false};
  Inbox inbox_{kInboxCapacity};
  std::mutex writeLock_;

  std::uint32_t nonce_ = 0;
  std::atomic<std::uint32_t> terminalVersion_{0};  // from the answer to this session's greeting; 0 until it came
  // The terminal's answer to the greeting said it inflates deflated units; written before the version.
  std::atomic<bool> terminalInflates_{false};
  // The terminal keeps blocks of an abandoned update: blocks are offered by their CRC first.
  std::atomic<bool> terminalKeeps_{false};
  std::uint64_t lastGreetingMs_ = 0;
  std::uint16_t commandNumber_ = 0;
  std::uint16_t blockTag_ = 0;
  std::uint16_t lastBlockTag_ = 0;
  std::uint32_t lastBlockCrc_ = 0;
  bool haveLastBlock_ = false;
  std::uint32_t lastBlockLength_ = 0;
  bool lastBlockNamed_ = true;  // a block command named the last block written
  bool updateOpen_ = false;     // this link started an update (129/0) and has not ended it
  // Where the next block is expected: the index after the last block command's, in its payload (the
  // block command's code; 0 before the first of the update).
  std::uint32_t nextIndex_ = 0;
  std::uint32_t payloadCommand_ = 0;

  std::unique_ptr<HandedOver> handedOver_;
  std::uint64_t settledMs_ = 0;  // when the handed-over block last settled
  // When the call under way began: between calls nobody takes frames, so the time-outs of what the
  // calls before left open count only while a call is there to see answers.
  std::uint64_t callStartMs_ = 0;
  std::deque<OwedAnswer> owed_;
  std::string blockFailure_;   // the handed-over block failed: the next call says so
  std::string answerFailure_;  // an owed answer was a failure: the next command that waits says so
  BlockCounters lastCounters_;
  std::vector<std::uint8_t> lastAnswer_;
  mutable std::mutex nameLock_;
  std::string terminalName_;  // written by the reader with the greeting's answer
};

}  // namespace qorva
