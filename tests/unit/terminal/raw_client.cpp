// raw_client.cpp: frames built with the shared codec, sent and read over a plain TCP transport.
#include "raw_client.h"

#include <chrono>

#include "wire.h"

namespace terminaltest {

std::vector<std::uint8_t> HelloFrame(std::uint32_t nonce) {
  qorva::FrameHeader h;
  h.type = qorva::kHello;
  h.a = qorva::kProtocolVersion;
  h.b = nonce;
  std::vector<std::uint8_t> out;
  // A hello frame is only a header: a carries the protocol version, b carries the nonce, and there
  // is no payload.
  qorva::AppendFrame(out, h, nullptr);
  return out;
}

std::vector<std::uint8_t> CommandFrame(std::uint16_t number, std::uint32_t code, std::uint32_t parameter,
                                       std::uint32_t nonce) {
  qorva::FrameHeader h;
  h.type = qorva::kCommand;
  h.tag = number;
  h.a = code;
  h.b = parameter;
  // The 12-byte payload is all zero except the nonce in its last four bytes. The command number
  // goes in tag, the code in a and the parameter in b.
  h.length = 12;
  std::uint8_t payload[12] = {};
  qorva::PutU32(payload + 8, nonce);
  std::vector<std::uint8_t> out;
  qorva::AppendFrame(out, h, payload);
  return out;
}

bool RawClient::Connect(std::uint16_t port) {
  std::string why;
  // The connection goes to loopback only, with a 5000 ms timeout. The reason for a failure is
  // dropped.
  link_ = qorva::ConnectTcp("127.0.0.1", port, 5000, why);
  return link_ != nullptr;
}

bool RawClient::Send(const std::vector<std::uint8_t>& bytes, std::uint32_t timeoutMs) {
  // Success means Write returned 1. Without a connection this gives false.
  return link_ && link_->Write(bytes.data(), bytes.size(), timeoutMs) == 1;
}

bool RawClient::SendHello(std::uint32_t nonce) { return Send(HelloFrame(nonce)); }

bool RawClient::SendCommand(std::uint16_t number, std::uint32_t code, std::uint32_t parameter, std::uint32_t nonce) {
  return Send(CommandFrame(number, code, parameter, nonce));
}

bool RawClient::Receive(std::uint8_t type, qorva::FrameHeader& header, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::uint8_t buffer[4096];
  for (;;) {
    qorva::ParsedFrame frame;
    // Frames already parsed from earlier reads are drained first. Frames of other types, and
    // frames whose payload check failed, are thrown away, so later calls never see them.
    while (parser_.Next(frame)) {
      if (frame.payloadOk && frame.header.type == type) {
        header = frame.header;
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!link_ || left.count() <= 0) return false;
    // Each read waits only for the time that is left, so the whole call keeps to timeoutMs.
    long n = link_->Read(buffer, sizeof buffer, static_cast<std::uint32_t>(left.count()));
    if (n < 0) return false;
    parser_.Feed(buffer, static_cast<std::size_t>(n));
  }
}

bool RawClient::ClosedByTerminalWithin(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::uint8_t buffer[65536];
  while (link_ && std::chrono::steady_clock::now() < deadline) {
    // Any negative Read result counts as the terminal closing. Reads of 50 ms let the deadline be
    // checked often, and the bytes read are discarded without parsing.
    if (link_->Read(buffer, sizeof buffer, 50) < 0) return true;
  }
  return false;
}

void RawClient::Close() {
  if (link_) link_->Close();
}

}  // namespace terminaltest
