// terminal_session_fuzz.cpp: the reference terminal's request handling (session, blocks, staging, commit)
// fed split byte streams: greetings, commands 129/0 and 129/1, block commands, blocks sent by the real
// block sender over a line that damages them, raw DATA and POLL frames, goodbyes, junk, broken links and
// idle time-outs. Answers are whole sound frames, every command gets its answer (a repeat the same one),
// and the output folder holds exactly what the commit rule allows.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "block_geometry.h"
#include "block_sender.h"
#include "content_answer.h"
#include "content_store.h"
#include "crc32.h"
#include "fault_plan.h"
#include "frame.h"
#include "frame_parser.h"
#include "fuzz_input.h"
#include "scratch_dir.h"
#include "terminal_session.h"
#include "update_model.h"
#include "wire.h"

using fuzz::Bytes;
using fuzz::FuzzInput;

namespace {

const char* const kPayloadFiles[] = {"user-image.bin", "start-image.bin", "screen-set.bin"};
constexpr std::uint32_t kBlockCodes[] = {35, 33, 34};  // in the terminal's payload order
constexpr std::uint32_t kBlockLengths[] = {0, 1, 300, 51200, 102400, 154624, 524288};

class Harness {
 public:
  explicit Harness(FuzzInput& in) : in_(in), shared_(terminal::FaultPlan(), kMemoryLimit), session_(shared_, 1) {
    fuzz::EmptyScratchDir();
    std::string why;
    FUZZ_REQUIRE(shared_.store.Open(fuzz::ScratchDir(), why) == 1);
    session_.OnConnect("fuzz");
    tag_ = in_.U16();
    commandNumber_ = in_.U16();
  }

  void Step() {
    nowMs_ += in_.U8();
    switch (in_.U8() % 13) {
      case 0: Hello(); break;
      case 1: Command(129, 0); break;
      case 2: Command(129, 1); break;
      case 3: Command(in_.Bit() ? 129 : in_.Bit() ? qorva::kQueryContentCommand : in_.U32(), in_.U32()); break;
      case 4: BlockCommand(); break;
      case 5: RepeatLastCommand(); break;
      case 6: SendBlock(); break;
      case 7: RawData(); break;
      case 8: Poll(); break;
      case 9: Bye(); break;
      case 10: Junk(); break;
      case 11: BreakLink(); break;
      default: Idle(); break;
    }
  }

  // After the last step: the folder holds the model's content and history, and nothing half written.
  void Finish() {
    CheckFiles();
    std::vector<std::uint8_t> manifest;
    FUZZ_REQUIRE(fuzz::ReadScratchFile("manifest.txt", manifest));
    const std::string text(manifest.begin(), manifest.end());
    int updates = 0;
    for (std::size_t at = text.find("\nupdate "); at != std::string::npos; at = text.find("\nupdate ", at + 1)) ++updates;
    FUZZ_REQUIRE(updates == model_.updatesEnded());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::ScratchDir(), ec)) {
      FUZZ_REQUIRE(entry.path().extension() != ".new");
    }
  }

 private:
  struct Reply {
    qorva::FrameHeader header;
    std::vector<std::uint8_t> payload;
  };

  // Feeds one request stream in chunks; gives the answers, each checked to be a sound frame.
  std::vector<Reply> Send(const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>* raw = nullptr) {
    std::vector<std::uint8_t> out;
    fuzz::FeedInChunks(stream, in_, [&](const std::uint8_t* chunk, std::size_t length) {
      FUZZ_REQUIRE(session_.OnBytes(chunk, length, out, nowMs_) == terminal::TerminalSession::kContinue);
    });
    if (raw != nullptr) *raw = out;
    qorva::FrameParser parser;
    parser.Feed(out.data(), out.size());
    std::vector<Reply> replies;
    qorva::ParsedFrame frame;
    std::uint64_t bytes = 0;
    while (parser.Next(frame)) {
      const qorva::FrameHeader& h = frame.header;
      FUZZ_REQUIRE(frame.payloadOk);
      FUZZ_REQUIRE(h.type == qorva::kHelloReply || h.type == qorva::kReply || h.type == qorva::kStatus);
      if (h.type == qorva::kStatus) {
        FUZZ_REQUIRE(h.length >= 8 && (h.length - 8) % 8 == 0 && (h.length - 8) / 8 <= qorva::kMaxStatusRanges);
        FUZZ_REQUIRE((h.flags & ~(qorva::kStatusComplete | qorva::kStatusRefused | qorva::kStatusTruncated)) == 0);
      }
      if (h.type == qorva::kReply) FUZZ_REQUIRE(h.b >= qorva::kResultDone && h.b <= qorva::kResultStorage);
      bytes += qorva::FrameSize(h.length);
      replies.push_back({h, frame.payload ? std::vector<std::uint8_t>(frame.payload, frame.payload + h.length)
                                          : std::vector<std::uint8_t>()});
    }
    FUZZ_REQUIRE(bytes == out.size());
    return replies;
  }

  void NewSession(std::uint32_t nonce) {
    if (nonce == nonce_) return;
    model_.Abandon();
    nonce_ = nonce;
    answered_.clear();
  }

  std::uint32_t PickNonce() {
    const std::uint8_t pick = in_.U8();
    return pick < 160 ? nonce_ : pick < 224 ? 1 + pick % 3 : in_.U32();
  }

  void Hello() {
    qorva::FrameHeader h;
    h.type = qorva::kHello;
    h.a = qorva::kProtocolVersion;
    h.b = PickNonce();
    std::vector<std::uint8_t> stream;
    qorva::AppendFrame(stream, h, nullptr);
    NewSession(h.b);
    const std::vector<Reply> replies = Send(stream);
    FUZZ_REQUIRE(replies.size() == 1 && replies[0].header.type == qorva::kHelloReply && replies[0].header.b == h.b);
  }

  void BlockCommand() {
    const int payload = static_cast<int>(in_.Below(3));
    const std::uint8_t pick = in_.U8();
    std::uint32_t parameter = lastLength_;
    if (pick >= 200) parameter = pick >= 250 ? in_.U32() : kBlockLengths[pick % std::size(kBlockLengths)];
    // Mostly the first blocks of a payload; now and then the last index that fits in 64 MiB, the first
    // beyond it, or any (staging a high index fills megabytes, so it stays rare).
    const std::uint8_t where = in_.U8();
    const std::uint32_t index = where < 224 ? where % 4u : where < 240 ? 127u + (where & 1u) : in_.U32();
    Command(kBlockCodes[payload], parameter, index);
  }

  // One command, answered once; carried out unless it repeats the last one.
  void Command(std::uint32_t code, std::uint32_t parameter, std::uint32_t value = 0) {
    const std::uint8_t shape = in_.U8();
    const bool named = haveLastBlock_ && shape % 8 != 0;
    std::uint8_t payload[12];
    qorva::PutU32(payload, shape % 16 == 1 ? in_.U16() : lastTag_);
    qorva::PutU32(payload + 4, shape % 16 == 2 ? in_.U32() : lastCrc_);
    qorva::PutU32(payload + 8, PickNonce());
    qorva::FrameHeader h;
    h.type = qorva::kCommand;
    h.flags = named ? 1 : 0;
    h.tag = shape >= 240 ? commandNumber_ : ++commandNumber_;
    h.length = shape >= 224 && shape < 240 ? (shape & 1 ? 8 : 0) : 12;
    h.a = code;
    h.b = parameter;
    h.c = value;
    lastCommandFrame_.clear();
    qorva::AppendFrame(lastCommandFrame_, h, payload);
    Carry(h, payload);
  }

  void RepeatLastCommand() {
    if (lastCommandFrame_.empty()) return;
    qorva::FrameHeader h;
    FUZZ_REQUIRE(qorva::DecodeHeader(lastCommandFrame_.data(), h) == 1);
    Carry(h, lastCommandFrame_.data() + qorva::kHeaderSize);
  }

  void Carry(const qorva::FrameHeader& h, const std::uint8_t* payload) {
    if (h.length >= 12) NewSession(qorva::GetU32(payload + 8));
    // The terminal keeps the answers of the last 16 commands for their repeats.
    auto kept = std::find_if(answered_.begin(), answered_.end(),
                             [&](const Answered& a) { return a.number == h.tag && a.code == h.a; });
    const bool repeat = kept != answered_.end();
    std::vector<std::uint8_t> raw;
    const std::vector<Reply> replies = Send(lastCommandFrame_, &raw);
    FUZZ_REQUIRE(replies.size() == 1 && replies[0].header.type == qorva::kReply);
    const qorva::FrameHeader& r = replies[0].header;
    FUZZ_REQUIRE(r.tag == h.tag && r.a == h.a);
    if (repeat) {
      FUZZ_REQUIRE(raw == kept->reply);  // answered from memory, not carried out again
      return;
    }
    FUZZ_REQUIRE(r.c == h.c);
    if (h.a == qorva::kQueryContentCommand) {
      // The content query changes nothing and answers with what the terminal holds.
      qorva::ContentAnswer answer;
      FUZZ_REQUIRE(r.b == qorva::kResultDone &&
                   qorva::DecodeContentAnswer(replies[0].payload.data(), replies[0].payload.size(), answer));
      answered_.push_back({h.tag, h.a, raw});
      if (answered_.size() > 16) answered_.pop_front();
      return;
    }
    // A failure says why; a success says nothing, to keep answers short on a slow line.
    FUZZ_REQUIRE((r.b == qorva::kResultDone) == replies[0].payload.empty());
    answered_.push_back({h.tag, h.a, raw});
    if (answered_.size() > 16) answered_.pop_front();
    Expect(h, h.length >= 8 ? payload : nullptr, r.b);
  }

  // The answer a command got, against the rules and the model.
  void Expect(const qorva::FrameHeader& h, const std::uint8_t* payload, std::uint32_t result) {
    if (h.a == 129) {
      if (h.b == 0) {
        FUZZ_REQUIRE(result == qorva::kResultDone);
        model_.Begin();
      } else if (h.b == 1) {
        if (!model_.open()) {
          FUZZ_REQUIRE(result == qorva::kResultNoUpdate);
        } else {
          FUZZ_REQUIRE(model_.End(result));
          CheckFiles();
        }
      } else {
        FUZZ_REQUIRE(result == qorva::kResultBadParameter);
      }
      return;
    }
    const auto code = std::find(std::begin(kBlockCodes), std::end(kBlockCodes), h.a);
    if (code == std::end(kBlockCodes)) {
      FUZZ_REQUIRE(result == qorva::kResultUnknownCommand);
      return;
    }
    if (!model_.open()) {
      FUZZ_REQUIRE(result == qorva::kResultNoUpdate);
      return;
    }
    FUZZ_REQUIRE(result == qorva::kResultDone || result == qorva::kResultBlockMismatch ||
                 result == qorva::kResultBadParameter);
    Bytes placed;
    if (result == qorva::kResultDone && payload != nullptr && (h.flags & 1)) {
      // The terminal placed the block the command named; when that is one of ours, its bytes are known.
      const std::uint32_t named = qorva::GetU32(payload);
      const auto sent = named <= 0xFFFF ? sent_.find(static_cast<std::uint16_t>(named)) : sent_.end();
      if (sent != sent_.end() && qorva::Crc32(sent->second->data(), sent->second->size()) == qorva::GetU32(payload + 4)) {
        FUZZ_REQUIRE(sent->second->size() == h.b);
        placed = sent->second;
      }
    }
    // A block placed at or beyond 64 MiB, or ending beyond it (an empty block at index 128 too).
    if (result == qorva::kResultBadParameter) {
      FUZZ_REQUIRE(h.c >= 128 || static_cast<std::uint64_t>(h.c) * 524288 + h.b > (64u << 20));
    }
    model_.BlockCommand(static_cast<int>(code - std::begin(kBlockCodes)), h.c, result, placed);
  }

  // A block through the library's own sender; the line may damage what it carries.
  void SendBlock() {
    const std::uint8_t pick = in_.U8();
    // Payload-sized blocks are needed to commit, but cost; most blocks are short.
    const std::uint32_t length = pick < 28 ? kBlockLengths[pick % std::size(kBlockLengths)] : in_.U16() % 2048u;
    auto block = std::make_shared<std::vector<std::uint8_t>>(length, in_.U8());
    const std::uint8_t shape = in_.U8() % 4;
    for (std::size_t at = 0; at < length; at += 51200) {
      if (shape == 1 && length - at >= 2) {
        (*block)[at] = 0xFF;  // screen slots holding a JPEG
        (*block)[at + 1] = 0xD8;
      } else if (shape == 2) {
        std::fill(block->begin() + static_cast<std::ptrdiff_t>(at), block->end(), 0xFF);
      }
    }
    if (shape == 3) {
      for (std::size_t at = 0; at < length; at += 61) (*block)[at] = static_cast<std::uint8_t>(at >> 3);
    }
    const std::uint16_t tag = ++tag_;
    sent_[tag] = block;
    lastLength_ = length;

    qorva::SendTuning tuning;
    tuning.windowBytes = in_.Bit() ? 4u << 20 : 65536;
    tuning.maxFrame = in_.Bit() ? qorva::kMaxFrameData : 512;
    tuning.pollIntervalMs = 300;
    qorva::BlockSender sender(block->data(), length, tag, qorva::kPayloadDataType, tuning, quality_, nowMs_);
    for (int round = 0; round < 40 && sender.state() == qorva::BlockSender::kSending; ++round) {
      std::vector<std::uint8_t> stream;
      if (sender.Produce(stream, 256 * 1024, nowMs_) == 0) {
        nowMs_ += 300;
        continue;
      }
      const std::uint8_t fate = in_.U8();
      if (fate >= 224) stream[in_.U32() % stream.size()] ^= static_cast<std::uint8_t>(1u << (fate & 7));
      for (const Reply& r : Send(stream)) {
        FUZZ_REQUIRE(r.header.type == qorva::kStatus && r.header.tag == tag);
        sender.OnStatus(r.header, r.payload.data(), nowMs_);
      }
      nowMs_ += 5;
    }
    // A block the terminal takes is confirmed with its own checksum, never refused, unless raw frames
    // of the same tag reached the terminal first.
    if (touched_.count(tag) == 0) {
      FUZZ_REQUIRE(sender.state() != qorva::BlockSender::kRefused &&
                   sender.state() != qorva::BlockSender::kChecksumMismatch);
    }
    if (sender.state() == qorva::BlockSender::kConfirmed) {
      haveLastBlock_ = true;
      lastTag_ = tag;
      lastCrc_ = sender.crc();
    }
  }

  // A DATA frame with fields from the fuzz bytes; the terminal may refuse the block, never crash.
  void RawData() {
    qorva::FrameHeader h;
    h.type = qorva::kData;
    h.flags = in_.Bit() ? qorva::kPayloadDataType : in_.U8();
    h.tag = in_.Bit() ? tag_ : in_.U16();
    touched_.insert(h.tag);
    h.a = in_.Bit() ? in_.U8() * qorva::kCellSize : in_.U32();
    h.b = in_.U32();
    h.c = qorva::PackBlockField(in_.Bit() ? in_.U16() % 4096u : in_.U32() & 0xFFFFFF, in_.Bit() ? 8 + in_.U8() % 8u : in_.U8());
    const std::vector<std::uint8_t> payload = in_.Bytes(in_.U16() % 1400u);
    h.length = static_cast<std::uint16_t>(payload.size());
    std::vector<std::uint8_t> stream;
    qorva::AppendFrame(stream, h, payload.data());
    for (const Reply& r : Send(stream)) FUZZ_REQUIRE(r.header.type == qorva::kStatus && r.header.tag == h.tag);
  }

  void Poll() {
    qorva::FrameHeader h;
    h.type = qorva::kPoll;
    h.tag = in_.Bit() ? tag_ : in_.U16();
    touched_.insert(h.tag);
    h.b = in_.U32();
    h.c = in_.Bit() ? lastLength_ : in_.U32();
    std::vector<std::uint8_t> stream;
    qorva::AppendFrame(stream, h, nullptr);
    const std::vector<Reply> replies = Send(stream);
    FUZZ_REQUIRE(replies.size() == 1 && replies[0].header.type == qorva::kStatus && replies[0].header.tag == h.tag);
  }

  void Bye() {
    qorva::FrameHeader h;
    h.type = qorva::kBye;
    h.b = nonce_;
    std::vector<std::uint8_t> stream;
    qorva::AppendFrame(stream, h, nullptr);
    FUZZ_REQUIRE(Send(stream).empty());
    FUZZ_REQUIRE(session_.TakeSessionEnded());
    model_.Abandon();
    nonce_ = 0;
    answered_.clear();
  }

  // Bytes holding no frame marker: passed over without an answer.
  void Junk() {
    std::vector<std::uint8_t> junk = in_.Bytes(in_.U8());
    for (std::uint8_t& b : junk) {
      if (b == qorva::kMagic0) b = 0;
    }
    FUZZ_REQUIRE(Send(junk).empty());
  }

  void BreakLink() {
    session_.OnDisconnect("fuzz");
    session_.OnConnect("fuzz");
    model_.Abandon();
    nonce_ = 0;
    answered_.clear();
  }

  // Time passes with nothing received; the connection's limits, which would end it, are the
  // server's and come in as a broken link.
  void Idle() { nowMs_ += in_.U16(); }

  void CheckFiles() {
    for (int p = 0; p < fuzz::UpdateModel::kPayloads; ++p) {
      if (!model_.known(p)) continue;
      std::vector<std::uint8_t> bytes;
      const bool present = fuzz::ReadScratchFile(kPayloadFiles[p], bytes);
      FUZZ_REQUIRE(present == model_.content(p).has_value());
      if (present) FUZZ_REQUIRE(bytes == *model_.content(p));
    }
  }

  FuzzInput& in_;
  static constexpr std::uint64_t kMemoryLimit = 256ull << 20;  // the terminal's default budget
  terminal::SharedTerminal shared_;
  terminal::TerminalSession session_;
  fuzz::UpdateModel model_;
  qorva::LineQuality quality_;
  std::uint64_t nowMs_ = 1000;

  std::uint32_t nonce_ = 0;  // the terminal's session, as the harness follows it
  struct Answered {
    std::uint16_t number;
    std::uint32_t code;
    std::vector<std::uint8_t> reply;
  };
  std::deque<Answered> answered_;
  std::vector<std::uint8_t> lastCommandFrame_;
  std::uint16_t commandNumber_ = 0;

  std::map<std::uint16_t, Bytes> sent_;  // every block the sender started, by tag
  std::set<std::uint16_t> touched_;       // tags raw DATA and POLL frames used
  std::uint16_t tag_ = 0;
  std::uint32_t lastLength_ = 0;
  bool haveLastBlock_ = false;
  std::uint16_t lastTag_ = 0;
  std::uint32_t lastCrc_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Harness harness(in);
  for (int step = 0; step < 48 && !in.empty(); ++step) harness.Step();
  harness.Finish();
  return 0;
}
