// link.cpp: the library's side of the protocol over one transport.
#include "link.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>

#include "../codec/block_geometry.h"
#include "../codec/crc32.h"
#include "../codec/frame_parser.h"
#include "../codec/wire.h"
#include "call_budget.h"

namespace qorva {

namespace {

constexpr std::uint32_t kConnectTimeoutMs = 3000;
constexpr std::uint32_t kByeTimeoutMs = 200;
// Answers that came before the greeting's: at most this often is the greeting sent again for them.
constexpr std::uint32_t kRegreetGapMs = 100;
// Block commands in flight at once without their answer.
constexpr std::size_t kMaxOwed = 4;
constexpr std::uint32_t kEnableCommand = 129;

std::atomic<std::uint64_t> callWaits{0};


// A block is handed over once what is still unconfirmed keeps the line busy for about this long: the
// next block's data then follows without a pause, and the progress shown follows the terminal's
// acknowledgements up to the last moments of the block.
constexpr std::uint64_t kHandOverHorizonMs = 250;

std::uint32_t MakeNonce(const void* self) {
  static std::atomic<std::uint32_t> counter{0};
  std::uint64_t mix = NowMs() * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<std::uintptr_t>(self) ^
                      (static_cast<std::uint64_t>(++counter) << 32);
  mix ^= mix >> 29;
  mix *= 0xBF58476D1CE4E5B9ull;
  mix ^= mix >> 32;
  return static_cast<std::uint32_t>(mix) | 1u;
}

std::vector<std::uint8_t> Greeting(std::uint32_t nonce) {
  std::vector<std::uint8_t> hello;
  FrameHeader h;
  h.type = kHello;
  h.flags = kHelloCompression;
  h.a = kProtocolVersion;
  h.b = nonce;
  AppendFrame(hello, h, nullptr);
  return hello;
}

std::string Reason(const std::vector<std::uint8_t>& payload) {
  std::string text(payload.begin(), payload.end());
  for (char& ch : text) {
    if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
  }
  return text;
}

// Why a block the terminal ended is a failure; empty while it is under way or once confirmed.
std::string EndedBlockReason(BlockSender::State state, std::uint32_t length) {
  switch (state) {
    case BlockSender::kRefused: return "the terminal refused the block of " + std::to_string(length) + " bytes";
    case BlockSender::kFalseReport: return "the terminal reported data of the block that was never sent";
    case BlockSender::kChecksumMismatch: return "the block's checksum did not match at the terminal";
    case BlockSender::kConfirmed:
    case BlockSender::kSending: break;
  }
  return std::string();
}

std::string BudgetReason(std::uint32_t length, std::uint32_t lineRate) {
  return "the block of " + std::to_string(length) + " bytes took longer than its time-out plus " +
         std::to_string(MinimumRate(lineRate)) + " bytes per second allow";
}

// A command the terminal answered with a failure, with the reason its answer gave.
std::string RefusedCommand(std::uint32_t code, std::uint32_t result, const std::vector<std::uint8_t>& payload) {
  std::string why = "the terminal refused command " + std::to_string(code) + " (result " + std::to_string(result) + ")";
  if (!payload.empty()) why += ": " + Reason(payload);
  return why;
}

}  // namespace

Link::Link(const LinkSettings& settings) : settings_(settings) {}

std::uint64_t Link::CallWaits() { return callWaits.load(); }

void Link::CountWait(bool& counted) {
  if (counted) return;
  counted = true;
  ++callWaits;
}

void Link::ResetBackground() {
  handedOver_.reset();
  owed_.clear();
  blockFailure_.clear();
  answerFailure_.clear();
  updateOpen_ = false;
  lastBlockNamed_ = true;
}

Link::~Link() { Close(); }

std::uint32_t Link::RepeatMs() const {
  std::uint32_t rate = transport_ ? transport_->LineRate() : 0;
  // Long enough for a request and its answer to cross a slow line, short enough to heal a loss quickly.
  return 300 + (rate > 0 ? 200000 / rate : 0);
}

int Link::Open(std::string& why) {
  if (transport_) return 1;
  why.clear();
  if (settings_.kind == LinkKind::kTcp) {
    transport_ = ConnectTcp(settings_.host.c_str(), settings_.tcpPort, kConnectTimeoutMs, why);
  } else {
    transport_ = OpenSerial(settings_.comPort.c_str(), settings_.baud, why);
  }
  if (!transport_) return 0;

  const std::uint32_t rate = transport_->LineRate();
  if (rate == 0) {
    // TCP: the window holds a whole block; whatever limits the rate downstream sets the pace.
    tuning_.windowBytes = 4u << 20;
    tuning_.maxFrame = kMaxFrameData;
    batchBytes_ = 256 * 1024;
  } else {
    // Serial: frames that take at most a second, so a slow line still reports progress well within a
    // call's time-out; in flight a second of line time beyond two frames (one arriving, one being
    // written), far above the round trip.
    tuning_.maxFrame = std::max<std::uint32_t>(512, std::min<std::uint32_t>(kMaxFrameData, rate / kCellSize * kCellSize));
    tuning_.windowBytes = std::max<std::uint32_t>(65536, rate + 2 * tuning_.maxFrame);
    batchBytes_ = tuning_.maxFrame;
  }
  tuning_.pollIntervalMs = 300;

  nonce_ = MakeNonce(this);
  commandNumber_ = static_cast<std::uint16_t>(nonce_ >> 16);
  blockTag_ = static_cast<std::uint16_t>(nonce_);
  haveLastBlock_ = false;
  ResetBackground();
  inbox_.Reset();
  terminalVersion_ = 0;
  {
    std::lock_guard<std::mutex> guard(nameLock_);
    terminalName_.clear();
  }
  terminalInflates_ = false;
  terminalKeeps_ = false;
  stopReader_ = false;
  reader_ = std::thread([this] {
    try {
      ReadLoop();
    } catch (const std::exception& e) {
      inbox_.Fail(std::string("reading the link failed: ") + e.what());
    }
  });
  // The greeting starts a new session at the terminal. Its answer is not awaited: a round trip saved
  // on every payload. On an ordered stream it comes before any answer to what follows it; when it does
  // not come (lost), the call waiting sends it again (GreetAgain).
  lastGreetingMs_ = NowMs();
  if (!Send(Greeting(nonce_), kConnectTimeoutMs, lastGreetingMs_ + kConnectTimeoutMs, why)) {
    StopReader();
    transport_->Close();
    transport_.reset();
    return 0;
  }
  return 1;
}

void Link::Close() {
  if (!transport_) return;
  std::vector<std::uint8_t> bye;
  FrameHeader h;
  h.type = kBye;
  h.b = nonce_;
  AppendFrame(bye, h, nullptr);
  std::string ignored;
  Send(bye, kByeTimeoutMs, NowMs() + kByeTimeoutMs, ignored);
  StopReader();
  transport_->Close();
  transport_.reset();
  ResetBackground();
}

void Link::StopReader() {
  stopReader_ = true;
  if (transport_) transport_->WakeReader();
  if (reader_.joinable()) reader_.join();
}

void Link::ReadLoop() {
  std::vector<std::uint8_t> buffer(65536);
  FrameParser parser;
  while (!stopReader_) {
    long n = transport_->Read(buffer.data(), buffer.size(), 50);
    if (n < 0) {
      inbox_.Fail(transport_->LastError());
      return;
    }
    if (n == 0) continue;
    parser.Feed(buffer.data(), static_cast<std::size_t>(n), NowMs());
    std::deque<Incoming> got;
    ParsedFrame frame;
    const std::uint64_t now = NowMs();
    bool greeted = false;
    while (parser.Next(frame)) {
      if (!frame.payloadOk) continue;
      const std::uint8_t type = frame.header.type;
      // The answer to this session's greeting is noted here, before any frame behind it is handed on,
      // so a call always knows the version before it sees the answers that follow it on the stream.
      if (type == kHelloReply) {
        if (frame.header.b == nonce_ && terminalVersion_ == 0) {
          {
            std::lock_guard<std::mutex> guard(nameLock_);
            terminalName_.assign(frame.payload, frame.payload + frame.header.length);
          }
          terminalInflates_ = (frame.header.flags & kHelloCompression) != 0;
          terminalKeeps_ = (frame.header.flags & kHelloKeptBlocks) != 0;
          terminalVersion_ = frame.header.a != 0 ? frame.header.a : ~0u;
          greeted = true;
        }
        continue;
      }
      if (type != kReply && type != kStatus) continue;
      got.push_back({frame.header, std::vector<std::uint8_t>(frame.payload, frame.payload + frame.header.length), now});
    }
    if (!got.empty()) inbox_.Put(got);
    if (greeted) inbox_.Wake();
  }
}

Link::Session Link::SessionState(std::string& why) const {
  const std::uint32_t version = terminalVersion_;
  if (version == 0) return Session::kGreeting;
  if (version == kProtocolVersion) return Session::kReady;
  why = "the terminal speaks protocol version " + std::to_string(version == ~0u ? 0 : version) + ", not " +
        std::to_string(kProtocolVersion);
  return Session::kOtherVersion;
}

int Link::GreetAgain(bool now, std::uint32_t timeoutMs, std::uint64_t deadlineMs, std::string& why) {
  if (terminalVersion_ != 0) return 1;
  const std::uint64_t at = NowMs();
  if (at < lastGreetingMs_ + (now ? kRegreetGapMs : RepeatMs())) return 1;
  lastGreetingMs_ = at;
  // The same nonce: a terminal that did see the first greeting keeps the session and just answers.
  return Send(Greeting(nonce_), timeoutMs, deadlineMs, why);
}

int Link::Send(const std::vector<std::uint8_t>& bytes, std::uint32_t timeoutMs, std::uint64_t deadlineMs,
               std::string& why) {
  std::lock_guard<std::mutex> lock(writeLock_);
  if (!transport_) {
    why = "the link is not open";
    return 0;
  }
  // In pieces of about a tenth of a second of line time, none given longer than the call has left: a
  // terminal that takes a byte now and then cannot hold a write past the call's end.
  const std::uint32_t rate = transport_->LineRate();
  const std::size_t piece = rate == 0 ? 4096 : std::min<std::size_t>(4096, std::max<std::size_t>(64, rate / 10));
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::uint64_t now = NowMs();
    if (now >= deadlineMs) {
      why = "the call's time ran out while writing to the link";
      return 0;
    }
    const std::uint32_t wait = static_cast<std::uint32_t>(std::min<std::uint64_t>(timeoutMs, deadlineMs - now));
    if (!transport_->Write(bytes.data() + at, std::min(piece, bytes.size() - at), wait)) {
      why = transport_->LastError();
      return 0;
    }
  }
  return 1;
}

bool Link::MayDefer(std::uint32_t code, std::uint32_t parameter, std::uint32_t value) const {
  return updateOpen_ && IsBlockCommand(code) && haveLastBlock_ && !lastBlockNamed_ && parameter == lastBlockLength_ &&
         value < kBlockIndexLimit && blockFailure_.empty() && owed_.size() < kMaxOwed &&
         terminalVersion_ == kProtocolVersion;
}

int Link::Command(std::uint32_t code, std::uint32_t parameter, std::uint32_t value, std::uint32_t timeoutMs,
                  std::uint16_t& status, std::string& why) {
  status = 0;
  if (!transport_) {
    why = "the link is not open";
    return 0;
  }
  const std::uint16_t number = ++commandNumber_;
  std::uint8_t payload[12];
  PutU32(payload, lastBlockTag_);
  PutU32(payload + 4, lastBlockCrc_);
  PutU32(payload + 8, nonce_);
  FrameHeader h;
  h.type = kCommand;
  h.flags = static_cast<std::uint8_t>((haveLastBlock_ ? kCommandNamesBlock : 0) |
                                      (BackgroundSettled() ? 0 : kCommandAfterPending));
  h.tag = number;
  h.length = sizeof payload;
  h.a = code;
  h.b = parameter;
  h.c = value;
  std::vector<std::uint8_t> request;
  AppendFrame(request, h, payload);

  callStartMs_ = NowMs();
  const std::uint64_t deadline = CallDeadlineMs(callStartMs_, timeoutMs, request.size(), transport_->LineRate());
  const bool defer = MayDefer(code, parameter, value);
  if (IsBlockCommand(code)) {
    payloadCommand_ = code;
    nextIndex_ = value + 1;
    lastBlockNamed_ = true;
  }
  if (code == kEnableCommand && parameter == 1) updateOpen_ = false;
  if (defer) {
    if (!Send(request, timeoutMs, deadline, why)) return 0;
    OwedAnswer owed;
    owed.request = std::move(request);
    owed.number = number;
    owed.code = code;
    owed.timeoutMs = timeoutMs;
    owed.sentMs = NowMs();
    owed.repeatGapMs = RepeatMs();
    owed.repeatAtMs = owed.sentMs + owed.repeatGapMs;
    owed_.push_back(std::move(owed));
    status = static_cast<std::uint16_t>(kResultDone);
    return 1;
  }

  std::uint32_t repeatGap = RepeatMs();
  std::uint64_t repeatAt = 0;
  bool answerBeforeGreeting = false;
  bool answered = false;
  bool waited = false;
  std::string ownWhy;
  std::vector<std::uint8_t> out;
  for (;;) {
    if (SessionState(why) == Session::kOtherVersion) return 0;
    const std::uint64_t now = NowMs();
    if (!SettleBackground(timeoutMs, deadline, why)) return 0;
    if (answered && BackgroundSettled()) break;
    if (now >= deadline) {
      if (answered) {
        why = "the blocks and commands before command " + std::to_string(code) + " were not confirmed within " +
              std::to_string(timeoutMs) + " ms";
        return 0;
      }
      why = "no answer to command " + std::to_string(code) + " within " + std::to_string(timeoutMs) + " ms";
      if (SessionState(why) == Session::kGreeting) why += " (the terminal never answered the greeting)";
      return 0;
    }
    if (!answered && now >= repeatAt) {
      if (!GreetAgain(answerBeforeGreeting, timeoutMs, deadline, why)) return 0;
      if (!Send(request, timeoutMs, deadline, why)) return 0;
      answerBeforeGreeting = false;
      repeatAt = now + repeatGap;
      repeatGap = std::min<std::uint32_t>(repeatGap * 2, 2000);
    }
    out.clear();
    if (ProduceBackground(out, now) > 0) {
      if (!Send(out, timeoutMs, deadline, why)) return 0;
      continue;
    }
    CountWait(waited);
    const std::uint64_t until = std::min({answered ? deadline : repeatAt, deadline, NextBackgroundMs()});
    for (const Incoming& in : inbox_.Take(until)) {
      if (TakeBackground(in)) continue;
      if (answered || in.header.type != kReply || in.header.tag != number || in.header.a != code) continue;
      if (SessionState(why) != Session::kReady) {
        // The greeting or its answer was lost: greet again and repeat; the repeat is answered from memory.
        answerBeforeGreeting = true;
        repeatAt = std::min(repeatAt, std::max(NowMs(), lastGreetingMs_ + kRegreetGapMs));
        continue;
      }
      answered = true;
      status = static_cast<std::uint16_t>(in.header.b);
      if (in.header.b == kResultDone) {
        lastAnswer_ = in.payload;
      } else {
        ownWhy = RefusedCommand(code, in.header.b, in.payload);
      }
    }
    if (inbox_.Broken(why)) return 0;
  }
  // What went wrong earlier is told first: it is why this command failed, if it did.
  for (std::string* earlier : {&blockFailure_, &answerFailure_}) {
    if (earlier->empty()) continue;
    why = *earlier;
    earlier->clear();
    return 0;
  }
  if (!ownWhy.empty()) {
    why = ownWhy;
    return 0;
  }
  if (code == kEnableCommand && parameter == 0) {
    updateOpen_ = true;
    nextIndex_ = 0;
    payloadCommand_ = 0;
  }
  return 1;
}

bool Link::TakeBackground(const Incoming& in) {
  if (in.header.type == kStatus && handedOver_ != nullptr && in.header.tag == handedOver_->sender->tag()) {
    if (handedOver_->sender->OnStatus(in.header, in.payload.empty() ? nullptr : in.payload.data(), NowMs())) {
      handedOver_->lastProgressMs = std::max(handedOver_->lastProgressMs, in.atMs);
    }
    return true;
  }
  if (in.header.type != kReply) return false;
  for (auto it = owed_.begin(); it != owed_.end(); ++it) {
    if (it->number != in.header.tag || it->code != in.header.a) continue;
    if (in.header.b != kResultDone && answerFailure_.empty()) {
      answerFailure_ = RefusedCommand(it->code, in.header.b, in.payload);
    }
    owed_.erase(it);
    return true;
  }
  return false;
}

int Link::SettleBackground(std::uint32_t timeoutMs, std::uint64_t deadlineMs, std::string& why) {
  const std::uint64_t now = NowMs();
  if (handedOver_ != nullptr) {
    const HandedOver& h = *handedOver_;
    const std::uint32_t length = static_cast<std::uint32_t>(h.copy.size());
    std::string failure = EndedBlockReason(h.sender->state(), length);
    if (h.sender->state() == BlockSender::kSending) {
      if (now > std::max(h.lastProgressMs, callStartMs_) + h.timeoutMs) {
        failure = "the block of " + std::to_string(length) + " bytes was not confirmed: no progress from the terminal for " +
                  std::to_string(h.timeoutMs) + " ms";
      } else if (now >= h.deadlineMs) {
        failure = BudgetReason(length, transport_->LineRate());
      }
    }
    if (h.sender->state() != BlockSender::kSending || !failure.empty()) {
      if (!failure.empty() && blockFailure_.empty()) blockFailure_ = failure;
      handedOver_.reset();
      settledMs_ = now;
    }
  }
  for (auto it = owed_.begin(); it != owed_.end();) {
    // An answer waits for its block to arrive whole; its time counts once nothing comes before it.
    if (handedOver_ == nullptr && now > std::max({it->sentMs, settledMs_, callStartMs_}) + it->timeoutMs) {
      if (answerFailure_.empty()) {
        answerFailure_ = "no answer to command " + std::to_string(it->code) + " within " + std::to_string(it->timeoutMs) + " ms";
      }
      it = owed_.erase(it);
      continue;
    }
    if (now >= it->repeatAtMs) {
      if (!Send(it->request, timeoutMs, deadlineMs, why)) return 0;
      it->repeatAtMs = now + it->repeatGapMs;
      it->repeatGapMs = std::min<std::uint32_t>(it->repeatGapMs * 2, 2000);
    }
    ++it;
  }
  return 1;
}

std::size_t Link::ProduceBackground(std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  if (handedOver_ == nullptr) return 0;
  return handedOver_->sender->Produce(out, batchBytes_, nowMs);
}

std::uint64_t Link::NextBackgroundMs() const {
  std::uint64_t next = ~0ull;
  if (handedOver_ != nullptr) {
    next = std::min({next, handedOver_->sender->NextPollMs(),
                     std::max(handedOver_->lastProgressMs, callStartMs_) + handedOver_->timeoutMs + 1,
                     handedOver_->deadlineMs});
  }
  for (const OwedAnswer& o : owed_) {
    next = std::min(next, o.repeatAtMs);
    if (handedOver_ == nullptr) next = std::min(next, std::max({o.sentMs, settledMs_, callStartMs_}) + o.timeoutMs + 1);
  }
  return next;
}

int Link::WriteBlock(const std::uint8_t* data, std::uint32_t length, std::uint8_t dataType, std::uint32_t timeoutMs,
                     const std::function<void(int)>& onProgress, std::string& why) {
  if (!transport_) {
    why = "the link is not open";
    return 0;
  }
  if (length > kMaxBlockLength || (data == nullptr && length > 0)) {
    why = "a block holds 0 to " + std::to_string(kMaxBlockLength) + " bytes";
    return 0;
  }
  const std::uint64_t deadline = CallDeadlineMs(NowMs(), timeoutMs, length, transport_->LineRate());
  abort_ = false;
  std::mutex lock;
  std::condition_variable changed;
  int percent = 0;
  bool done = false;
  int result = 0;
  std::string workerWhy;
  auto publish = [&](int value) {
    std::lock_guard<std::mutex> guard(lock);
    if (value > percent) {
      percent = value;
      changed.notify_all();
    }
  };
  std::thread worker([&] {
    try {
      result = RunBlock(data, length, dataType, timeoutMs, deadline, publish, workerWhy);
    } catch (const std::exception& e) {
      result = 0;
      workerWhy = std::string("the block write failed: ") + e.what();
    }
    std::lock_guard<std::mutex> guard(lock);
    done = true;
    changed.notify_all();
  });

  // Progress goes out on this thread; while the window handles it (even for long, in a nested dialog)
  // the worker keeps the line busy.
  int delivered = 0;
  onProgress(0);
  for (;;) {
    int now;
    bool finished;
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait_for(guard, std::chrono::milliseconds(100), [&] { return percent > delivered || done; });
      now = percent;
      finished = done;
    }
    if (now > delivered) {
      delivered = now;
      onProgress(now);
      continue;
    }
    if (finished) break;
  }
  worker.join();
  if (!result) why = workerWhy;
  return result;
}

int Link::RunBlock(const std::uint8_t* data, std::uint32_t length, std::uint8_t dataType, std::uint32_t timeoutMs,
                   std::uint64_t deadlineMs, const std::function<void(int)>& publish, std::string& why) {
  // Inside an update the block is handed over once it is all out, and finished by the calls after
  // this one: it is sent from a copy, since the caller may reuse its buffer.
  const bool handOver = updateOpen_;
  std::vector<std::uint8_t> copy;
  if (handOver) {
    copy.assign(data, data + length);
    data = copy.data();
  }
  std::vector<std::uint8_t> out;
  bool waited = false;
  const std::uint64_t startMs = NowMs();
  callStartMs_ = startMs;
  // Whether what is unconfirmed is little enough to hand the block over: at most a frame (the terminal
  // confirms whole frames) and what the line carries within the horizon, at the serial line's rate or,
  // on TCP, at the rate the terminal has confirmed so far (none yet: not before its first report).
  auto littleLeft = [&](const BlockSender& sent) {
    const std::uint64_t now = NowMs();
    std::uint64_t rate = transport_->LineRate();
    if (rate == 0 && now > startMs) rate = sent.confirmedBytes() * 1000ull / (now - startMs);
    if (rate == 0) return false;
    const std::uint64_t unconfirmed = sent.sentBytes() - std::min(sent.sentBytes(), sent.confirmedBytes());
    return unconfirmed <= tuning_.maxFrame + rate * kHandOverHorizonMs / 1000;
  };
  for (int attempt = 1;; ++attempt) {
    const std::uint16_t tag = ++blockTag_;
    auto sender = std::make_unique<BlockSender>(data, length, tag, dataType, tuning_, quality_, NowMs());
    // A terminal that kept blocks of an abandoned update may hold this one: it is named by its CRC
    // first (one more pass over its bytes, only then), and goes only if the terminal lacks it.
    if (handOver && attempt == 1 && length > 0 && terminalKeeps_ && terminalVersion_ == kProtocolVersion) {
      sender->Offer(Crc32(data, length), nextIndex_, payloadCommand_, NowMs());
    }
    std::uint64_t lastProgress = NowMs();
    std::uint64_t waitUntil = 0;
    bool setAside = false;  // reports came before the greeting's answer and were not taken
    for (;;) {
      bool beforeGreeting = false;
      for (const Incoming& in : inbox_.Take(waitUntil)) {
        if (TakeBackground(in)) continue;
        if (in.header.type != kStatus || in.header.tag != tag) continue;
        if (SessionState(why) != Session::kReady) {
          beforeGreeting = true;
          continue;
        }
        if (sender->OnStatus(in.header, in.payload.empty() ? nullptr : in.payload.data(), NowMs())) {
          lastProgress = std::max(lastProgress, in.atMs);
        }
      }
      const Session session = SessionState(why);
      if (session == Session::kOtherVersion) return 0;
      if (!SettleBackground(timeoutMs, deadlineMs, why)) return 0;
      if (!blockFailure_.empty()) {
        // The block handed over before this one did not arrive: this call is the first to say so.
        why = "the block before this one: " + blockFailure_;
        blockFailure_.clear();
        return 0;
      }
      setAside = setAside || beforeGreeting;
      if (setAside && session == Session::kReady) {
        sender->PollSoon(NowMs());  // what was set aside is asked for afresh
        setAside = false;
      }
      publish(sender->Percent());
      lastCounters_ = {sender->payloadBytesSent(), sender->resentBytes(), 1u << quality_.UnitShift(),
                       sender->storedBytesSent()};
      if (sender->state() == BlockSender::kChecksumMismatch && attempt < 3) break;  // again, under a new tag
      const bool allOut = sender->state() == BlockSender::kSending && sender->allSent() && littleLeft(*sender);
      if (sender->state() == BlockSender::kConfirmed || (handOver && allOut)) {
        // Done once the block before it is settled too: at most one block is ever handed over.
        if (handedOver_ == nullptr) {
          lastBlockTag_ = tag;
          lastBlockCrc_ = sender->crc();
          lastBlockLength_ = length;
          haveLastBlock_ = true;
          lastBlockNamed_ = false;
          if (sender->state() != BlockSender::kConfirmed) {
            handedOver_ = std::make_unique<HandedOver>();
            handedOver_->copy = std::move(copy);
            handedOver_->sender = std::move(sender);
            handedOver_->timeoutMs = timeoutMs;
            handedOver_->deadlineMs = deadlineMs;
            handedOver_->lastProgressMs = lastProgress;
            publish(100);
          }
          return 1;
        }
      }
      const std::string ended = EndedBlockReason(sender->state(), length);
      if (!ended.empty()) {
        why = ended;
        return 0;
      }
      if (abort_) {
        why = "the link was closed while the block was under way";
        return 0;
      }
      if (inbox_.Broken(why)) return 0;
      const std::uint64_t now = NowMs();
      if (sender->state() == BlockSender::kSending && now > lastProgress + timeoutMs) {
        why = session == Session::kGreeting ? "the terminal never answered the greeting"
                                            : "no progress from the terminal for " + std::to_string(timeoutMs) + " ms";
        return 0;
      }
      if (now >= deadlineMs) {
        why = BudgetReason(length, transport_->LineRate());
        return 0;
      }
      if (!GreetAgain(beforeGreeting, timeoutMs, deadlineMs, why)) return 0;
      out.clear();
      // Deflated units only once the terminal's answer to the greeting said it inflates them.
      sender->AllowCompression(session == Session::kReady && terminalInflates_);
      // Repairs of the block handed over go first; both share the window.
      std::size_t produced = ProduceBackground(out, now);
      sender->ShareWindow(handedOver_ != nullptr ? handedOver_->sender->unseenBytes() : 0);
      if (produced < batchBytes_) produced += sender->Produce(out, batchBytes_ - produced, now);
      if (produced > 0) {
        if (!Send(out, timeoutMs, deadlineMs, why)) return 0;
        waitUntil = 0;
      } else {
        if (sender->state() != BlockSender::kSending || sender->allSent() || sender->awaitingOffer()) CountWait(waited);
        waitUntil = std::min({sender->NextPollMs(), lastProgress + timeoutMs + 1, deadlineMs, now + 100,
                              NextBackgroundMs()});
      }
    }
  }
}

bool Link::TerminalName(std::string& name) const {
  if (terminalVersion_ == 0) return false;
  std::lock_guard<std::mutex> guard(nameLock_);
  name = terminalName_;
  return true;
}

}  // namespace qorva
