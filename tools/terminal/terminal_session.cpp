// terminal_session.cpp: greeting, commands (each carried out once), blocks and the commit of an update.
#include "terminal_session.h"

#include <cstdio>

#include "block_geometry.h"
#include "crc32.h"
#include "terminal_log.h"
#include "wire.h"

namespace terminal {
namespace {

constexpr std::uint32_t kEnableCommand = 129;
const char kTerminalName[] = "pictavo-terminal";

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

std::string CommandName(std::uint32_t code, std::uint32_t parameter) {
  return "command " + std::to_string(code) + "/" + std::to_string(parameter);
}

}  // namespace

TerminalSession::TerminalSession(ContentStore& store, const FaultPlan& faults) : store_(store), faults_(faults) {
  parser_.SetPayloadHook([this](const qorva::FrameHeader& h, std::uint8_t* payload, std::size_t length) {
    if (faults_.corrupt.Match(h.type, h.type == qorva::kCommand ? h.a : 0)) {
      payload[length / 2] ^= 0x10;
      ++stats_.faultsFired;
      LogInfo("fault: damaged one bit of a received frame (type " + std::to_string(h.type) + ", offset " +
              std::to_string(h.a) + ")");
    }
  });
}

void TerminalSession::OnConnect(const std::string& peer) {
  peer_ = peer;
  parser_.Reset();
  current_.reset();
  lastComplete_.reset();
  nonce_ = 0;
  haveCommand_ = false;
  silent_ = false;
  bytesThisConnection_ = 0;
  LogInfo("connection from " + peer);
}

void TerminalSession::OnDisconnect(const std::string& why) {
  LogInfo("connection from " + peer_ + " ended: " + why);
  AbandonUpdate("the link broke: " + why);
  current_.reset();
  lastComplete_.reset();
}

bool TerminalSession::TakeSessionEnded() {
  bool ended = sessionEnded_;
  sessionEnded_ = false;
  return ended;
}

TerminalSession::Outcome TerminalSession::OnBytes(const std::uint8_t* data, std::size_t length,
                                                  std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  lastByteMs_ = nowMs;
  std::size_t take = length;
  Outcome outcome = kContinue;
  bool goSilent = false;
  const std::uint64_t before = bytesThisConnection_;
  bytesThisConnection_ += length;
  if (faults_.dropAfterBytes > 0 && !faults_.dropAfterFired && bytesThisConnection_ >= faults_.dropAfterBytes) {
    faults_.dropAfterFired = true;
    take = std::min<std::size_t>(take, faults_.dropAfterBytes - before);
    ++stats_.faultsFired;
    outcome = kDropConnection;
    LogInfo("fault: dropping the connection after " + std::to_string(faults_.dropAfterBytes) + " bytes");
  }
  if (faults_.silentAfterBytes > 0 && !faults_.silentAfterFired && bytesThisConnection_ >= faults_.silentAfterBytes) {
    faults_.silentAfterFired = true;
    take = std::min<std::size_t>(take, faults_.silentAfterBytes - before);
    goSilent = true;
    ++stats_.faultsFired;
  }
  if (silent_) return outcome;
  parser_.Feed(data, take);
  qorva::ParsedFrame frame;
  while (!silent_ && parser_.Next(frame)) HandleFrame(frame, out, nowMs);
  if (goSilent && !silent_) {
    silent_ = true;
    LogInfo("fault: silent after " + std::to_string(faults_.silentAfterBytes) + " bytes");
  }
  return outcome;
}

TerminalSession::Outcome TerminalSession::OnIdle(std::uint64_t nowMs, std::uint32_t idleTimeoutMs) {
  if (idleTimeoutMs == 0 || !staging_.open() || nowMs < lastByteMs_ + idleTimeoutMs) return kContinue;
  AbandonUpdate("nothing arrived for " + std::to_string(idleTimeoutMs) + " ms");
  return kDropConnection;
}

void TerminalSession::HandleFrame(const qorva::ParsedFrame& frame, std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  const qorva::FrameHeader& h = frame.header;
  const std::uint32_t code = h.type == qorva::kCommand ? h.a : 0;
  if (faults_.silentAt.Match(h.type, code)) {
    silent_ = true;
    ++stats_.faultsFired;
    LogInfo("fault: silent from this frame on (type " + std::to_string(h.type) + ")");
    return;
  }
  if (faults_.drop.Match(h.type, code)) {
    ++stats_.faultsFired;
    LogInfo("fault: dropped a received frame (type " + std::to_string(h.type) + ", tag " + std::to_string(h.tag) +
            ", field " + std::to_string(h.a) + ")");
    return;
  }
  if (!frame.payloadOk) ++stats_.damagedFrames;
  if (!frame.payloadOk && h.type != qorva::kData) {
    LogInfo("a frame of type " + std::to_string(h.type) + " failed its check; waiting for it again");
    return;
  }
  switch (h.type) {
    case qorva::kHello: HandleHello(h, out); break;
    case qorva::kCommand: HandleCommand(h, frame.payload, out); break;
    case qorva::kData: HandleData(frame, out, nowMs); break;
    case qorva::kPoll: HandlePoll(h, out, nowMs); break;
    case qorva::kBye:
      AbandonUpdate("the library closed the link during the update");
      LogInfo("session ended by the library");
      nonce_ = 0;
      haveCommand_ = false;
      sessionEnded_ = true;
      break;
    default: break;
  }
}

// A new session: whatever the last one left unfinished is given up.
void TerminalSession::StartSession(std::uint32_t nonce) {
  AbandonUpdate("a new session began");
  nonce_ = nonce;
  haveCommand_ = false;
  current_.reset();
  lastComplete_.reset();
  LogInfo("session started");
}

void TerminalSession::HandleHello(const qorva::FrameHeader& h, std::vector<std::uint8_t>& out) {
  if (h.b != nonce_) StartSession(h.b);
  qorva::FrameHeader r;
  r.type = qorva::kHelloReply;
  r.a = qorva::kProtocolVersion;
  r.b = h.b;
  r.c = qorva::kMaxBlockLength;
  r.length = sizeof kTerminalName - 1;
  qorva::AppendFrame(out, r, reinterpret_cast<const std::uint8_t*>(kTerminalName));
}

void TerminalSession::HandleCommand(const qorva::FrameHeader& h, const std::uint8_t* payload,
                                    std::vector<std::uint8_t>& out) {
  // Commands name their session, so a lost greeting still starts one.
  if (h.length >= 12 && qorva::GetU32(payload + 8) != nonce_) StartSession(qorva::GetU32(payload + 8));
  if (haveCommand_ && h.tag == lastCommand_ && h.a == lastCode_) {
    // The answer was lost: send it again, without carrying the command out twice.
    LogInfo(CommandName(h.a, h.b) + " repeated: answered again");
    ++stats_.repeatsAnswered;
    out.insert(out.end(), lastReply_.begin(), lastReply_.end());
    return;
  }
  std::string reason;
  std::uint32_t result;
  if (faults_.refuse.Match(h.a)) {
    result = qorva::kResultRefused;
    reason = "refused on request";
    ++stats_.faultsFired;
    int payloadIndex = PayloadForCommand(h.a);
    if (payloadIndex >= 0 && staging_.open()) staging_.MarkFailed(payloadIndex, "a block command was refused");
    LogInfo("fault: refusing " + CommandName(h.a, h.b));
  } else {
    result = Execute(h, h.length >= 8 ? payload : nullptr, reason);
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
  if (result == qorva::kResultDone) reason.clear();
  if (reason.size() > 1024) reason.resize(1024);
  r.length = static_cast<std::uint16_t>(reason.size());
  lastReply_.clear();
  qorva::AppendFrame(lastReply_, r, reinterpret_cast<const std::uint8_t*>(reason.data()));
  haveCommand_ = true;
  lastCommand_ = h.tag;
  lastCode_ = h.a;
  if (faults_.dropReply.Match(h.a)) {
    ++stats_.faultsFired;
    LogInfo("fault: losing the answer to " + CommandName(h.a, h.b));
    return;
  }
  out.insert(out.end(), lastReply_.begin(), lastReply_.end());
}

std::uint32_t TerminalSession::Execute(const qorva::FrameHeader& h, const std::uint8_t* payload, std::string& reason) {
  const std::uint32_t code = h.a;
  const std::uint32_t parameter = h.b;
  if (code == kEnableCommand) {
    if (parameter == 0) {
      if (staging_.open()) AbandonUpdate("a new update began before the last one ended");
      staging_.Begin();
      lastComplete_.reset();  // only blocks sent within the update can be placed in it
      reason = "update started";
      return qorva::kResultDone;
    }
    if (parameter == 1) return EndUpdate(reason);
    reason = "command 129 takes parameter 0 (start an update) or 1 (end it)";
    return qorva::kResultBadParameter;
  }
  const int payloadIndex = PayloadForCommand(code);
  if (payloadIndex < 0) {
    reason = "unknown command " + std::to_string(code);
    return qorva::kResultUnknownCommand;
  }
  if (!staging_.open()) {
    reason = "no update under way (command 129 with parameter 0 starts one)";
    return qorva::kResultNoUpdate;
  }
  std::uint32_t result = qorva::kResultBlockMismatch;
  qorva::BlockReceiver* block = lastComplete_.get();
  if (block == nullptr) {
    reason = "no block arrived since the last block command";
  } else if (payload != nullptr && (h.flags & 1) &&
             (qorva::GetU32(payload) != block->tag() || qorva::GetU32(payload + 4) != block->crc())) {
    reason = "the last block received is not the one the library wrote last";
  } else if (block->length() != parameter) {
    reason = "the last block holds " + std::to_string(block->length()) + " bytes, the command says " +
             std::to_string(parameter);
  } else if (!staging_.Place(payloadIndex, h.c, block->data(), block->length(), reason)) {
    result = qorva::kResultBadParameter;
  } else {
    reason = "block " + std::to_string(h.c) + " of " + PayloadFile(payloadIndex) + " (" +
             std::to_string(block->length()) + " bytes, crc32 " + Hex(block->crc()) + ")";
    lastComplete_.reset();
    return qorva::kResultDone;
  }
  staging_.MarkFailed(payloadIndex, "block " + std::to_string(h.c) + " was not confirmed: " + reason);
  return result;
}

std::uint32_t TerminalSession::EndUpdate(std::string& reason) {
  if (!staging_.open()) {
    reason = "no update under way";
    return qorva::kResultNoUpdate;
  }
  Staging::Outcome outcome = staging_.Finish();
  if (outcome.commit.empty() && outcome.rejected.empty()) {
    int n = store_.RecordUpdate("empty, nothing committed");
    reason = "update " + std::to_string(n) + " was empty";
    return qorva::kResultDone;
  }
  std::string text;
  std::uint32_t result = qorva::kResultDone;
  if (!outcome.commit.empty()) {
    std::string why;
    if (!store_.Commit(outcome.commit, why)) {
      store_.RecordUpdate("failed to store: " + why);
      LogError("storing the update: " + why);
      reason = why;
      return qorva::kResultStorage;
    }
    text = "committed";
    ++stats_.updatesCommitted;
    for (const CommitItem& item : outcome.commit) {
      text += std::string(" ") + PayloadFile(item.payload) + " (" + std::to_string(item.bytes.size()) + " bytes, crc32 " +
              Hex(qorva::Crc32(item.bytes.data(), item.bytes.size())) + ")";
    }
  }
  for (const std::string& rejected : outcome.rejected) {
    text += (text.empty() ? "" : "; ") + std::string("rejected ") + rejected;
    reason += (reason.empty() ? "" : "; ") + rejected;
    result = qorva::kResultPayloadInvalid;
  }
  int n = store_.RecordUpdate(text);
  if (result == qorva::kResultDone) reason = "update " + std::to_string(n) + " " + text;
  return result;
}

void TerminalSession::AbandonUpdate(const std::string& why) {
  if (!staging_.open()) return;
  staging_.Abandon();
  int n = store_.RecordUpdate("abandoned (" + why + "), nothing committed");
  LogInfo("update " + std::to_string(n) + " abandoned: " + why);
}

qorva::BlockReceiver* TerminalSession::Receiver(std::uint16_t tag) {
  if (current_ && current_->tag() == tag) return current_.get();
  if (lastComplete_ && lastComplete_->tag() == tag) return lastComplete_.get();
  return nullptr;
}

void TerminalSession::HandleData(const qorva::ParsedFrame& frame, std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  const qorva::FrameHeader& h = frame.header;
  qorva::BlockReceiver* r = Receiver(h.tag);
  if (r != nullptr && r == lastComplete_.get()) {
    r->OnData(h, frame.payload, frame.payloadOk, nowMs);  // a late copy: only notes what the sender sent
    return;
  }
  if (r == nullptr) {
    current_ = std::make_unique<qorva::BlockReceiver>();
    if (!current_->Begin(h, qorva::kMaxBlockLength)) {
      LogInfo("refusing a block of " + std::to_string(qorva::BlockLengthOf(h.c)) + " bytes, data type " + std::to_string(h.flags));
    }
    r = current_.get();
  }
  if (!frame.payloadOk) {
    LogInfo("data at offset " + std::to_string(h.a) + " failed its check; asking for it again");
  }
  if (r->OnData(h, frame.payload, frame.payloadOk, nowMs)) r->AppendStatus(out, nowMs);
  if (r->complete()) {
    LogInfo("block received: " + std::to_string(r->length()) + " bytes, crc32 " + Hex(r->crc()) +
            (r->damagedFrames() ? ", " + std::to_string(r->damagedFrames()) + " damaged frames repaired" : ""));
    lastComplete_ = std::move(current_);
  }
}

void TerminalSession::HandlePoll(const qorva::FrameHeader& h, std::vector<std::uint8_t>& out, std::uint64_t nowMs) {
  qorva::BlockReceiver* r = Receiver(h.tag);
  if (r == nullptr) {
    // Nothing of this block arrived yet: the poll names it well enough to say so.
    current_ = std::make_unique<qorva::BlockReceiver>();
    current_->Begin(h, qorva::kMaxBlockLength);
    r = current_.get();
  }
  r->OnPoll(h);
  r->AppendStatus(out, nowMs);
}

}  // namespace terminal
