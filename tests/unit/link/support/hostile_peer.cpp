// hostile_peer.cpp: the scripted peer's loop: accept, read frames, note the block, answer as scripted.
#include "hostile_peer.h"

#include <algorithm>

#include "block_geometry.h"
#include "clock.h"
#include "crc32.h"
#include "frame_parser.h"
#include "wire.h"

namespace linktest {

using qorva::NowMs;

namespace {

// The data bytes of a DATA frame's payload, without the checks of its units.
std::vector<std::uint8_t> DataOf(const qorva::FrameHeader& h, const std::uint8_t* payload) {
  std::vector<std::uint8_t> data;
  const std::uint32_t shift = qorva::UnitShiftOf(h.c);
  if (shift == 0) return std::vector<std::uint8_t>(payload, payload + h.length);
  // A nonzero shift means the payload holds units of 1 << shift data bytes, each followed by 4
  // check bytes that are dropped here. With shift 8 and length 520: the first unit takes 256 bytes
  // and at becomes 260, the second takes min(256, 256) and at becomes 520, giving 512 data bytes.
  const std::uint32_t unit = 1u << shift;
  for (std::uint32_t at = 0; at < h.length;) {
    // The last unit may be shorter and takes what is left before its 4 check bytes.
    const std::uint32_t n = std::min<std::uint32_t>(unit, h.length - at - 4);
    data.insert(data.end(), payload + at, payload + at + n);
    at += n + 4;
  }
  return data;
}

}  // namespace

// Counts cells from the start up to the first missing one. With cells 0, 1 and 3 in, it gives 2.
std::uint32_t PeerBlock::Contiguous() const {
  std::uint32_t n = 0;
  while (n < have.size() && have[n]) ++n;
  return n;
}

// Port 0 lets the system pick a free port, read back through port(). The serving thread starts
// only after Listen succeeds, so when started() is false there is no thread.
HostilePeer::HostilePeer(Script script) : script_(std::move(script)) {
  std::string why;
  if (!listener_.Listen("127.0.0.1", 0, why)) return;
  started_ = true;
  thread_ = std::thread([this] { Serve(); });
}

HostilePeer::~HostilePeer() {
  // Serve checks stop_ between accept waits of 50 ms and reads of 10 ms, so the join below ends
  // soon after.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  listener_.Close();
}

void HostilePeer::Serve() {
  std::unique_ptr<qorva::Transport> link;
  std::string why;
  while (!stop_ && !link) link = listener_.Accept(50, why);
  if (!link) return;
  qorva::FrameParser parser;
  std::vector<std::uint8_t> buffer(65536);
  std::uint64_t nextTick = NowMs();
  while (!stop_) {
    // A read that times out gives 0 after 10 ms, so ticks keep running on a silent link. A
    // negative result ends the peer.
    const long n = link->Read(buffer.data(), buffer.size(), 10);
    if (n < 0) return;
    Frames out;
    if (n > 0) {
      parser.Feed(buffer.data(), static_cast<std::size_t>(n));
      qorva::ParsedFrame frame;
      while (parser.Next(frame)) {
        // Frames whose payload fails its check are dropped without a reply and never reach the
        // script.
        if (frame.payloadOk) Handle(frame.header, frame.payload, out);
      }
    }
    const std::uint64_t now = NowMs();
    // onTick runs at most once every 10 ms, after this round's frames. Its frames go out in the
    // same write as the replies.
    if (script_.onTick && now >= nextTick) {
      script_.onTick(now, block_, out);
      nextTick = now + 10;
    }
    if (!out.empty()) {
      // A write not done within 2 s ends the peer. bytesSent_ counts only completed writes.
      if (!link->Write(out.data(), out.size(), 2000)) return;
      bytesSent_ += out.size();
    }
  }
}

void HostilePeer::Handle(const qorva::FrameHeader& h, const std::uint8_t* payload, Frames& out) {
  if (h.type == qorva::kHello && script_.helloVersion != 0) {
    qorva::FrameHeader r;
    r.type = qorva::kHelloReply;
    r.a = script_.helloVersion;
    // b echoes the HELLO's nonce, or XORs it with a fixed mask so the reply names another session.
    // c announces kMaxBlockLength.
    r.b = script_.echoNonce ? h.b : h.b ^ 0x5A5A5A5Au;
    r.c = qorva::kMaxBlockLength;
    qorva::AppendFrame(out, r, nullptr);
  }
  // The reply copies tag, a and c from the command and always gives kResultDone.
  if (h.type == qorva::kCommand && script_.answerCommands) {
    qorva::FrameHeader r;
    r.type = qorva::kReply;
    r.tag = h.tag;
    r.a = h.a;
    r.b = qorva::kResultDone;
    r.c = h.c;
    qorva::AppendFrame(out, r, nullptr);
  }
  // A DATA or POLL with a new tag drops the held block and starts afresh. DATA carries the length
  // encoded in c, decoded by BlockLengthOf, while POLL carries it plain.
  if ((h.type == qorva::kData || h.type == qorva::kPoll) && (!block_.started || h.tag != block_.tag)) {
    block_ = PeerBlock();
    block_.started = true;
    block_.tag = h.tag;
    block_.length = h.type == qorva::kData ? qorva::BlockLengthOf(h.c) : h.c;
    block_.data.assign(block_.length, 0);
    block_.have.assign(qorva::CellCount(block_.length), false);
  }
  if (h.type == qorva::kData || h.type == qorva::kPoll) block_.maxTransmission = std::max(block_.maxTransmission, h.b);
  if (h.type == qorva::kData) {
    const std::vector<std::uint8_t> data = DataOf(h, payload);
    // Data that would run past the block is ignored. With an empty payload, last is 1, so only a
    // frame at an offset inside cell 0 marks that cell.
    if (h.a + data.size() <= block_.length) {
      std::copy(data.begin(), data.end(), block_.data.begin() + h.a);
      const std::uint32_t last = data.empty() ? 1 : qorva::CellAt(h.a + data.size(), block_.length);
      for (std::uint32_t cell = h.a / qorva::kCellSize; cell < last; ++cell) block_.have[cell] = true;
    }
  }
  // onFrame sees the block with this frame's data already noted.
  if (script_.onFrame) script_.onFrame(h, block_, out);
}

void AppendStatus(HostilePeer::Frames& out, std::uint16_t tag, std::uint8_t flags, std::uint32_t a, std::uint32_t b,
                  std::uint32_t c, std::uint32_t bytesIn, std::uint32_t crc,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& holes) {
  // Payload layout: bytes in, CRC, then 8 bytes per hole (offset, length). The length field is cut
  // to 16 bits.
  std::vector<std::uint8_t> payload(8 + 8 * holes.size());
  qorva::PutU32(payload.data(), bytesIn);
  qorva::PutU32(payload.data() + 4, crc);
  for (std::size_t i = 0; i < holes.size(); ++i) {
    qorva::PutU32(payload.data() + 8 + 8 * i, holes[i].first);
    qorva::PutU32(payload.data() + 12 + 8 * i, holes[i].second);
  }
  qorva::FrameHeader h;
  h.type = qorva::kStatus;
  h.tag = tag;
  h.flags = flags;
  h.length = static_cast<std::uint16_t>(payload.size());
  h.a = a;
  h.b = b;
  h.c = c;
  qorva::AppendFrame(out, h, payload.data());
}

// Both a and c are the contiguous cell count, and b is the highest transmission seen. A complete
// block reports its full length and the CRC of all its bytes.
void AppendHonestStatus(HostilePeer::Frames& out, const PeerBlock& block) {
  const std::uint32_t in = block.Contiguous();
  if (block.Complete()) {
    AppendStatus(out, block.tag, qorva::kStatusComplete, in, block.maxTransmission, in, block.length,
                 qorva::Crc32(block.data.data(), block.length));
    return;
  }
  // A partial block reports the bytes up to the end of its last contiguous cell, with CRC 0. No
  // cells in gives 0 bytes.
  const std::uint32_t bytes = in == 0 ? 0 : qorva::CellEnd(in - 1, block.length);
  AppendStatus(out, block.tag, 0, in, block.maxTransmission, in, bytes, 0);
}

}  // namespace linktest
