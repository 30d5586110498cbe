// frame.h: the link's frame layout (header, payload, checks) and the frame types both ends speak.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorva {

// Every frame: a 24-byte header ("QV", type, flags, tag, payload length, three 32-bit fields, CRC-32 of
// the 20 bytes before it), then the payload and its CRC-32 when the payload is not empty.
constexpr std::uint8_t kMagic0 = 'Q';
constexpr std::uint8_t kMagic1 = 'V';
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kPayloadCheckSize = 4;
constexpr std::uint32_t kMaxFrameData = 61440;  // data bytes of one data frame (240 cells)
constexpr std::uint32_t kMaxPayload = kMaxFrameData + 2048;  // room for the checks of its units
constexpr std::uint32_t kProtocolVersion = 1;
// Command 200 asks what the terminal holds; the REPLY payload carries the answer (content_answer.h).
constexpr std::uint32_t kQueryContentCommand = 200;
// The block commands (35 user image, 33 start image, 34 screen set) place the last block as block
// `value` of their payload, at value x 524,288 and below 64 MiB: indexes 0 to 127.
inline bool IsBlockCommand(std::uint32_t code) { return code == 33 || code == 34 || code == 35; }
constexpr std::uint32_t kBlockIndexLimit = 128;
// In the HELLO reply's terminal name, what follows this marker is the terminal's id.
constexpr char kTerminalIdMarker[] = " id=";

enum FrameType : std::uint8_t {
  kHello = 0x01,       // a: version, b: session nonce
  kCommand = 0x02,     // tag: command number, a: code, b: parameter, c: value;
                       // payload: last block's tag and CRC, session nonce
  kData = 0x03,        // tag: block tag, flags: data type, a: offset, b: transmission number,
                       // c: block length and check unit (block_geometry.h)
  kPoll = 0x04,        // tag: block tag, b: transmission number, c: block length
  kBye = 0x05,         // no answer
  kOffer = 0x06,       // tag: block tag, flags: data type, b: transmission number, c: block length;
                       // payload: the block's CRC, its expected index, its payload's block command (0: any)
  kHelloReply = 0x81,  // a: version, b: nonce echoed, c: largest block accepted
  kReply = 0x82,       // tag: command number echoed, a: code, b: result (1 done), c: value; payload: reason text
  kStatus = 0x83,      // tag: block tag, a: cells in from the start, b: highest transmission seen,
                       // c: cells below which every hole is listed; payload: bytes in, block CRC, holes
};

// Flags of HELLO (the library) and HELLO reply (the terminal): bit 0, this end handles deflated check
// units. Units go deflated only when both said so; a peer that never sets it gets plain units.
constexpr std::uint8_t kHelloCompression = 0x01;
// Flag of the HELLO reply: the terminal keeps blocks of an abandoned update that a block offer may name.
constexpr std::uint8_t kHelloKeptBlocks = 0x02;

// Flags of a COMMAND frame.
enum CommandFlag : std::uint8_t {
  kCommandNamesBlock = 0x01,     // the payload names the last block written (its tag and CRC)
  // Blocks or commands sent before this one are still on their way: the terminal carries it out only
  // after every command numbered before it and once the block it names arrived whole. Without it the
  // library waits for nothing earlier, and the terminal holds nothing back for it.
  kCommandAfterPending = 0x02,
};

// Flags of a STATUS frame.
enum StatusFlag : std::uint8_t {
  kStatusComplete = 0x01,   // every byte is in; payload carries the block CRC
  kStatusRefused = 0x02,    // the terminal will not take this block (too long, bad geometry, no memory)
  kStatusTruncated = 0x04,  // more missing ranges exist than the payload lists
};

// Results carried by a REPLY (and handed to the caller as its status word).
enum ReplyResult : std::uint32_t {
  kResultDone = 1,
  kResultRefused = 2,         // the terminal was told to refuse this command
  kResultUnknownCommand = 3,
  kResultNoUpdate = 4,        // a block or enable command outside an update
  kResultBlockMismatch = 5,   // no confirmed block of that length and checksum to place
  kResultPayloadInvalid = 6,  // the update holds a payload that cannot be committed
  kResultBadParameter = 7,
  kResultStorage = 8,         // the terminal could not store what it received
  kResultBusy = 9,            // another connection holds the terminal's open update
};

struct FrameHeader {
  std::uint8_t type = 0;
  std::uint8_t flags = 0;
  std::uint16_t tag = 0;
  std::uint16_t length = 0;  // payload bytes
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;
};

// Size on the wire of a frame carrying payloadLength bytes.
inline std::size_t FrameSize(std::size_t payloadLength) {
  return kHeaderSize + (payloadLength > 0 ? payloadLength + kPayloadCheckSize : 0);
}

// Appends one encoded frame to out; header.length gives the payload size (at most kMaxPayload).
void AppendFrame(std::vector<std::uint8_t>& out, const FrameHeader& header, const std::uint8_t* payload);
// The same with the payload's CRC-32 already known (built from its pieces), so no byte is read twice.
void AppendFrame(std::vector<std::uint8_t>& out, const FrameHeader& header, const std::uint8_t* payload,
                 std::uint32_t payloadCrc);

// Reads a header at p (kHeaderSize bytes); gives 1 when its check and length are valid.
int DecodeHeader(const std::uint8_t* p, FrameHeader& header);

}  // namespace qorva
