// terminal_session.cpp: greeting, commands (each carried out once), blocks, and the update commands
// handed to the shared update slot.
#include "terminal_session.h"

#include <cstdio>

#include "block_geometry.h"
#include "content_answer.h"
#include "crc32.h"
#include "terminal_log.h"
#include "wire.h"

namespace terminal {
namespace {

constexpr std::uint32_t kEnableCommand = 129;
const char kTerminalName[] = "pictavo-terminal";
// Blocks held per connection: the one arriving, the one before it waiting for its command, and room
// for a command that was lost and comes again later.
constexpr std::size_t kHeldBlocks = 4;
// Answers kept for repeats: more than the commands a library has in flight at once.
constexpr std::size_t kKeptAnswers = 16;


std::string CommandName(std::uint32_t code, std::uint32_t parameter) {
  return "command " + std::to_string(code) + "/" + std::to_string(parameter);
}

// Gives the count at which a byte fault fires on this connection, 0 when it does not fire now; it
// fires once in the terminal's life.
std::uint64_t ByteFault(std::uint64_t limit, bool& fired, std::uint64_t received) {
  if (limit == 0 || fired || received < limit) return 0;
  fired = true;
  return limit;
}

}  // namespace

TerminalSession::TerminalSession(SharedTerminal& shared, std::uint64_t connection)
    : shared_(shared), connection_(connection) {
  parser_.SetPayloadHook([this](const qorva::FrameHeader& h, std::uint8_t* payload, std::size_t length) {
    const std::uint32_t code = h.type == qorva::kCommand ? h.a : 0;
    if (!shared_.faults.With([&](FaultPlan& f) { return f.corrupt.Match(h.type, code); })) return;
    payload[length / 2] ^= 0x10;
    shared_.stats.Count(&TerminalStats::faultsFired);
    LogInfo("fault: damaged one bit of a received frame (type " + std::to_string(h.type) + ", offset " +
            std::to_string(h.a) + ")");
  });
}

TerminalSession::~TerminalSession() { shared_.update.Abandon(connection_, "the connection ended"); }

void TerminalSession::OnConnect(const std::string& peer) {
  peer_ = peer;
  parser_.Reset();
  ForgetBlocks();
  greeted_ = false;
  nonce_ = 0;
  haveNextNumber_ = false;
  waiting_.clear();
  answers_.clear();
  silent_ = false;
  bytesThisConnection_ = 0;
  LogInfo("connection from " + peer);
}

void TerminalSession::OnDisconnect(const std::string& why) {
  LogInfo("connection from " + peer_ + " ended: " + why);
  AbandonUpdate("the link broke: " + why);
  ForgetBlocks();
  waiting_.clear();
}

void TerminalSession::ForgetBlocks() {
  blocks_.clear();
  finished_.clear();
}

void TerminalSession::AbandonUpdate(const std::string& why) { shared_.update.Abandon(connection_, why); }

std::uint64_t TerminalSession::TakeNewData() {
  const std::uint64_t n = newData_;
  newData_ = 0;
  return n;
}

bool TerminalSession::TakeSessionEnded() {
  bool ended = sessionEnded_;
  sessionEnded_ = false;
  return ended;
}

TerminalSession::Outcome TerminalSession::OnBytes(const std::uint8_t* data, std::size_t length,
                                                  std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  std::size_t take = length;
  Outcome outcome = kContinue;
  const std::uint64_t before = bytesThisConnection_;
  bytesThisConnection_ += length;
  std::uint64_t dropAt = 0;
  std::uint64_t silentAt = 0;
  shared_.faults.With([&](FaultPlan& f) {
    dropAt = ByteFault(f.dropAfterBytes, f.dropAfterFired, bytesThisConnection_);
    silentAt = ByteFault(f.silentAfterBytes, f.silentAfterFired, bytesThisConnection_);
    return 0;
  });
  if (dropAt != 0) {
    take = std::min<std::size_t>(take, dropAt - before);
    shared_.stats.Count(&TerminalStats::faultsFired);
    outcome = kDropConnection;
    LogInfo("fault: dropping the connection after " + std::to_string(dropAt) + " bytes");
  }
  if (silentAt != 0) {
    take = std::min<std::size_t>(take, silentAt - before);
    shared_.stats.Count(&TerminalStats::faultsFired);
  }
  if (silent_) return outcome;
  parser_.Feed(data, take, nowMs);
  qorva::ParsedFrame frame;
  while (!silent_ && parser_.Next(frame)) HandleFrame(frame, out, nowMs);
  if (silentAt != 0 && !silent_) {
    silent_ = true;
    LogInfo("fault: silent after " + std::to_string(silentAt) + " bytes");
  }
  return outcome;
}

void TerminalSession::HandleFrame(const qorva::ParsedFrame& frame, std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  const qorva::FrameHeader& h = frame.header;
  const std::uint32_t code = h.type == qorva::kCommand ? h.a : 0;
  bool silentNow = false;
  bool dropNow = false;
  shared_.faults.With([&](FaultPlan& f) {
    silentNow = f.silentAt.Match(h.type, code);
    dropNow = !silentNow && f.drop.Match(h.type, code);
    return 0;
  });
  if (silentNow) {
    silent_ = true;
    shared_.stats.Count(&TerminalStats::faultsFired);
    LogInfo("fault: silent from this frame on (type " + std::to_string(h.type) + ")");
    return;
  }
  if (dropNow) {
    shared_.stats.Count(&TerminalStats::faultsFired);
    LogInfo("fault: dropped a received frame (type " + std::to_string(h.type) + ", tag " + std::to_string(h.tag) +
            ", field " + std::to_string(h.a) + ")");
    return;
  }
  if (!frame.payloadOk) shared_.stats.Count(&TerminalStats::damagedFrames);
  if (!frame.payloadOk && h.type != qorva::kData) {
    LogInfo("a frame of type " + std::to_string(h.type) + " failed its check; waiting for it again");
    return;
  }
  switch (h.type) {
    case qorva::kHello: HandleHello(h, out); break;
    case qorva::kCommand: HandleCommand(h, frame.payload, out, nowMs); break;
    case qorva::kData: HandleData(frame, out, nowMs); break;
    case qorva::kPoll: HandlePoll(h, out, nowMs); break;
    case qorva::kOffer: HandleOffer(h, frame.payload, out, nowMs); break;
    case qorva::kBye:
      AbandonUpdate("the library closed the link during the update");
      LogInfo("session ended by the library");
      nonce_ = 0;
      haveNextNumber_ = false;
      waiting_.clear();
      answers_.clear();
      sessionEnded_ = true;
      break;
    default: break;
  }
}

// A new session: whatever the last one left unfinished is given up.
void TerminalSession::StartSession(std::uint32_t nonce) {
  AbandonUpdate("a new session began");
  nonce_ = nonce;
  haveNextNumber_ = false;
  waiting_.clear();
  answers_.clear();
  ForgetBlocks();
  LogInfo("session started");
}

void TerminalSession::HandleHello(const qorva::FrameHeader& h, std::vector<std::uint8_t>& out) {
  greeted_ = true;
  if (h.b != nonce_) StartSession(h.b);
  qorva::FrameHeader r;
  r.type = qorva::kHelloReply;
  r.flags = static_cast<std::uint8_t>((shared_.inflate ? qorva::kHelloCompression : 0) |
                                      (shared_.update.HasLeftOvers() ? qorva::kHelloKeptBlocks : 0));
  r.a = qorva::kProtocolVersion;
  r.b = h.b;
  r.c = qorva::kMaxBlockLength;
  // "pictavo-terminal id=ID": the name as before, so a library that knows no ids still reads it.
  std::string name = kTerminalName;
  if (!shared_.legacy && !shared_.terminalId.empty()) name += qorva::kTerminalIdMarker + shared_.terminalId;
  r.length = static_cast<std::uint16_t>(name.size());
  qorva::AppendFrame(out, r, reinterpret_cast<const std::uint8_t*>(name.data()));
}

void TerminalSession::HandleCommand(const qorva::FrameHeader& h, const std::uint8_t* payload,
                                    std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  greeted_ = true;
  // Commands name their session, so a lost greeting still starts one.
  if (h.length >= 12 && qorva::GetU32(payload + 8) != nonce_) StartSession(qorva::GetU32(payload + 8));
  for (const KeptAnswer& kept : answers_) {
    if (kept.number != h.tag || kept.code != h.a) continue;
    // The answer was lost: send it again, without carrying the command out twice.
    LogInfo(CommandName(h.a, h.b) + " repeated: answered again");
    shared_.stats.Count(&TerminalStats::repeatsAnswered);
    out.insert(out.end(), kept.frame.begin(), kept.frame.end());
    return;
  }
  for (const WaitingCommand& w : waiting_) {
    if (w.header.tag == h.tag && w.header.a == h.a) return;  // a repeat of one held back: answered in turn
  }
  const auto after = [this](std::uint16_t number) { return static_cast<std::int16_t>(number - nextNumber_); };
  WaitingCommand c;
  c.header = h;
  c.hasPayload = payload != nullptr && h.length >= 8;
  if (c.hasPayload) std::copy(payload, payload + std::min<std::size_t>(h.length, c.payload.size()), c.payload.begin());
  auto at = waiting_.begin();
  while (at != waiting_.end() && after(at->header.tag) < after(h.tag)) ++at;
  waiting_.insert(at, c);
  // Held back only while the library says something before it is on its way, so only a few; a client
  // that sends more is not waited for.
  RunWaiting((h.flags & qorva::kCommandAfterPending) == 0 || waiting_.size() > kKeptAnswers, out, nowMs);
}

void TerminalSession::RunWaiting(bool force, std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  while (!waiting_.empty()) {
    const WaitingCommand c = waiting_.front();
    HeldBlock* named = Named(c);
    const bool arriving = named != nullptr && !named->receiver->complete() && !named->receiver->refused();
    // Only a command numbered beyond the next one waits for those before it; one numbered before it
    // (a repeat whose answer was forgotten) is not held back.
    const bool gap = haveNextNumber_ && static_cast<std::int16_t>(c.header.tag - nextNumber_) > 0;
    if ((arriving || gap) && !force) return;
    waiting_.pop_front();
    if (!haveNextNumber_ || static_cast<std::int16_t>(c.header.tag - nextNumber_) >= 0) {
      nextNumber_ = static_cast<std::uint16_t>(c.header.tag + 1);
      haveNextNumber_ = true;
    }
    Answer(c, out, nowMs);
  }
}

void TerminalSession::Answer(const WaitingCommand& c, std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  const qorva::FrameHeader& h = c.header;
  std::string reason;
  std::uint32_t result;
  if (shared_.faults.With([&](FaultPlan& f) { return f.refuse.Match(h.a); })) {
    result = qorva::kResultRefused;
    reason = "refused on request";
    shared_.stats.Count(&TerminalStats::faultsFired);
    int payloadIndex = PayloadForCommand(h.a);
    if (payloadIndex >= 0) shared_.update.MarkFailed(connection_, payloadIndex, "a block command was refused");
    LogInfo("fault: refusing " + CommandName(h.a, h.b));
  } else {
    result = Execute(c, reason, nowMs);
  }
  if (result == qorva::kResultDone) {
    LogInfo(CommandName(h.a, h.b) + " done" + (reason.empty() ? "" : ": " + reason));
  } else {
    LogInfo(CommandName(h.a, h.b) + " failed: " + reason);
  }
  qorva::FrameHeader r;
  r.type = qorva::kReply;
  r.tag = h.tag;
  r.a = h.a;
  r.b = result;
  r.c = h.c;
  // The reason goes back only with a failure: on a slow line every byte of an answer is waiting time.
  // A query's answer is the payload of its success.
  if (result == qorva::kResultDone) reason.assign(answerData_.begin(), answerData_.end());
  answerData_.clear();
  if (result != qorva::kResultDone && reason.size() > 1024) reason.resize(1024);
  r.length = static_cast<std::uint16_t>(reason.size());
  KeptAnswer kept{h.tag, h.a, {}};
  qorva::AppendFrame(kept.frame, r, reinterpret_cast<const std::uint8_t*>(reason.data()));
  answers_.push_back(std::move(kept));
  if (answers_.size() > kKeptAnswers) answers_.pop_front();
  if (shared_.faults.With([&](FaultPlan& f) { return f.dropReply.Match(h.a); })) {
    shared_.stats.Count(&TerminalStats::faultsFired);
    LogInfo("fault: losing the answer to " + CommandName(h.a, h.b));
    return;
  }
  out.insert(out.end(), answers_.back().frame.begin(), answers_.back().frame.end());
}

std::uint32_t TerminalSession::Execute(const WaitingCommand& c, std::string& reason, std::uint64_t nowMs) {
  const qorva::FrameHeader& h = c.header;
  const std::uint8_t* payload = c.hasPayload ? c.payload.data() : nullptr;
  const std::uint32_t code = h.a;
  const std::uint32_t parameter = h.b;
  if (code == kEnableCommand) {
    if (parameter == 0) {
      const std::uint32_t result = shared_.update.Begin(connection_, reason);
      if (result == qorva::kResultDone) ForgetBlocks();  // only blocks sent within the update can be placed
      return result;
    }
    if (parameter == 1) return shared_.update.End(connection_, reason);
    reason = "command 129 takes parameter 0 (start an update) or 1 (end it)";
    return qorva::kResultBadParameter;
  }
  if (code == qorva::kQueryContentCommand && !shared_.legacy) {
    answerData_ = qorva::EncodeContentAnswer(shared_.update.Content());
    return qorva::kResultDone;
  }
  const int payloadIndex = PayloadForCommand(code);
  if (payloadIndex < 0) {
    reason = "unknown command " + std::to_string(code);
    return qorva::kResultUnknownCommand;
  }
  if (!holdsUpdate()) {
    reason = "no update under way (command 129 with parameter 0 starts one)";
    return qorva::kResultNoUpdate;
  }
  std::uint32_t result = qorva::kResultBlockMismatch;
  HeldBlock* held = Named(c);
  qorva::BlockReceiver* block = held != nullptr ? held->receiver.get() : nullptr;
  if (block == nullptr) {
    reason = "no block arrived since the last block command";
  } else if (!block->complete()) {
    reason = "the block did not arrive whole";
  } else if (payload != nullptr && (h.flags & qorva::kCommandNamesBlock) && qorva::GetU32(payload + 4) != block->crc()) {
    reason = "the last block received is not the one the library wrote last";
  } else if (block->length() != parameter) {
    reason = "the last block holds " + std::to_string(block->length()) + " bytes, the command says " +
             std::to_string(parameter);
  } else {
    result = shared_.update.Place(connection_, payloadIndex, h.c, block->data(), block->length(), block->crc(),
                                   reason);
    if (result == qorva::kResultDone) {
      reason = "block " + std::to_string(h.c) + " of " + PayloadFile(payloadIndex) + " (" +
               std::to_string(block->length()) + " bytes, crc32 " + HexText(block->crc()) + ")";
      DropBlock(block, nowMs);
      return result;
    }
  }
  shared_.update.MarkFailed(connection_, payloadIndex, "block " + std::to_string(h.c) + " was not confirmed: " + reason);
  return result;
}

void TerminalSession::Finish(qorva::BlockReceiver& receiver, bool dropped, std::uint64_t nowMs) {
  if (dropped) receiver.Refuse();
  std::vector<std::uint8_t> status;
  receiver.AppendStatus(status, nowMs);
  finished_.emplace_back(receiver.tag(), std::move(status));
  if (finished_.size() > 2 * kHeldBlocks) finished_.pop_front();
}

const std::vector<std::uint8_t>* TerminalSession::Finished(std::uint16_t tag) const {
  for (const auto& f : finished_) {
    if (f.first == tag) return &f.second;
  }
  return nullptr;
}

TerminalSession::HeldBlock* TerminalSession::Held(std::uint16_t tag) {
  for (HeldBlock& b : blocks_) {
    if (b.receiver->tag() == tag) return &b;
  }
  return nullptr;
}

TerminalSession::HeldBlock* TerminalSession::Named(const WaitingCommand& c) {
  if (c.hasPayload && (c.header.flags & qorva::kCommandNamesBlock)) {
    return Held(static_cast<std::uint16_t>(qorva::GetU32(c.payload.data())));
  }
  for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
    if (it->receiver->complete()) return &*it;
  }
  return nullptr;
}

void TerminalSession::DropBlock(qorva::BlockReceiver* receiver, std::uint64_t nowMs) {
  for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
    if (it->receiver.get() == receiver) {
      Finish(*receiver, false, nowMs);
      blocks_.erase(it);
      return;
    }
  }
}

// A new block takes its memory from the terminal's budget; when there is none, the block is refused
// (the library's write then fails) rather than the terminal growing without bound. Connections that do
// not hold the open update share half of the budget, so they can never crowd out the update's blocks.
qorva::BlockReceiver* TerminalSession::BeginBlock(const qorva::FrameHeader& h) {
  // A frame of a block already placed or dropped (a late poll, a late repair) must not start it again.
  if (Finished(h.tag) != nullptr) return nullptr;
  if (blocks_.size() >= kHeldBlocks) {
    LogInfo("dropping the oldest block held (" + std::to_string(blocks_.front().receiver->length()) +
            " bytes): more than " + std::to_string(kHeldBlocks) + " blocks are under way");
    Finish(*blocks_.front().receiver, true, 0);
    blocks_.pop_front();
  }
  blocks_.emplace_back();
  HeldBlock& held = blocks_.back();
  held.receiver = std::make_unique<qorva::BlockReceiver>();
  const std::uint32_t length =
      h.type == qorva::kData || h.type == qorva::kPoll || h.type == qorva::kOffer ? qorva::BlockLengthOf(h.c) : 0;
  const std::uint64_t ceiling = holdsUpdate() ? shared_.memory.limit() : shared_.memory.limit() / 2;
  std::uint32_t allowed = qorva::kMaxBlockLength;
  bool room = length > qorva::kMaxBlockLength || held.memory.Take(shared_.memory, length, ceiling);
  // Blocks kept of an abandoned update never stand in the open update's way.
  if (!room && holdsUpdate() && shared_.update.DropLeftOvers("a block of the open update needs the room") > 0) {
    room = held.memory.Take(shared_.memory, length, ceiling);
  }
  if (!room) {
    allowed = 0;
    LogInfo("refusing a block of " + std::to_string(length) + " bytes: the terminal holds " +
            std::to_string(shared_.memory.used()) + " bytes for received data, this connection may fill " +
            std::to_string(ceiling));
  }
  if (!held.receiver->Begin(h, allowed) && allowed != 0) {
    LogInfo("refusing a block of " + std::to_string(length) + " bytes, data type " + std::to_string(h.flags));
  }
  if (held.receiver->refused()) held.memory.Release();
  return held.receiver.get();
}

void TerminalSession::HandleData(const qorva::ParsedFrame& frame, std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  const qorva::FrameHeader& h = frame.header;
  HeldBlock* held = Held(h.tag);
  qorva::BlockReceiver* r = held != nullptr ? held->receiver.get() : BeginBlock(h);
  if (r == nullptr) return;  // a late frame of a block already placed
  if (r->complete()) {
    r->OnData(h, frame.payload, frame.payloadOk, nowMs);  // a late copy: only notes what the sender sent
    return;
  }
  if (!frame.payloadOk) {
    LogInfo("data at offset " + std::to_string(h.a) + " failed its check; asking for it again");
  }
  const std::uint32_t before = r->receivedBytes();
  const std::uint32_t inflatedBefore = r->inflatedUnits();
  if (r->OnData(h, frame.payload, frame.payloadOk, nowMs)) r->AppendStatus(out, nowMs);
  newData_ += r->receivedBytes() - before;
  if (r->inflatedUnits() > inflatedBefore) shared_.stats.Count(&TerminalStats::inflatingFrames);
  held = Held(h.tag);
  if (r->refused()) held->memory.Release();
  if (r->complete()) {
    LogInfo("block received: " + std::to_string(r->length()) + " bytes, crc32 " + HexText(r->crc()) +
            (r->damagedFrames() ? ", " + std::to_string(r->damagedFrames()) + " damaged frames repaired" : ""));
  }
  if (r->complete() || r->refused()) RunWaiting(false, out, nowMs);
}

void TerminalSession::HandlePoll(const qorva::FrameHeader& h, std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  HeldBlock* held = Held(h.tag);
  const std::vector<std::uint8_t>* finished = held == nullptr ? Finished(h.tag) : nullptr;
  if (finished != nullptr) {
    out.insert(out.end(), finished->begin(), finished->end());
    return;
  }
  // Nothing of this block arrived yet: the poll names it well enough to say so.
  qorva::BlockReceiver* r = held != nullptr ? held->receiver.get() : BeginBlock(h);
  if (r == nullptr) return;
  r->OnPoll(h);
  r->AppendStatus(out, nowMs);
}

void TerminalSession::HandleOffer(const qorva::FrameHeader& h, const std::uint8_t* payload,
                                  std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  HeldBlock* held = Held(h.tag);
  qorva::BlockReceiver* r = held != nullptr ? held->receiver.get() : BeginBlock(h);
  if (r == nullptr) return;
  if (held == nullptr && !r->refused() && h.length >= 12 && holdsUpdate()) {
    const std::uint32_t crc = qorva::GetU32(payload);
    const std::uint32_t index = qorva::GetU32(payload + 4);
    const std::uint32_t command = qorva::GetU32(payload + 8);
    const int payloadIndex = command == 0 ? -1 : PayloadForCommand(command);
    std::vector<std::uint8_t> bytes;
    if ((command == 0 || payloadIndex >= 0) &&
        shared_.update.TakeLeftOver(connection_, payloadIndex, index, r->length(), crc, bytes)) {
      r->TakeWhole(bytes.data(), crc, h.b);
      shared_.stats.Count(&TerminalStats::blocksReused);
      LogInfo("block " + std::to_string(index) + " (" + std::to_string(r->length()) + " bytes, crc32 " + HexText(crc) +
              ") taken from the blocks kept of an abandoned update");
    }
  }
  // The answer either way: complete when taken, else nothing in yet (the library sends the data).
  r->AppendStatus(out, nowMs);
}

}  // namespace terminal
