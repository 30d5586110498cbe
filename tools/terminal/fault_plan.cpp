// fault_plan.cpp: parsing and matching of fault selectors.
#include "fault_plan.h"

#include <cstdlib>
#include <vector>

#include "frame.h"

namespace terminal {
namespace {

// Splits at every colon and always gives at least one part; "" gives {""} and "a::b" gives {"a",
// "", "b"}, so empty fields reach Number and fail there.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    auto colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return parts;
    start = colon + 1;
  }
}

// At most nine digits, so any accepted value fits in 32 bits; signs, spaces and an empty field are
// refused.
int Number(const std::string& text, std::uint32_t& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  value = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return 1;
}

}  // namespace

// Only frames of the selected kind advance seen, and the selector fires once, when seen reaches
// nth. After that it neither counts nor fires again. For example, with data:3 it fires on the
// third data frame.
bool FrameSelector::Match(std::uint8_t frameType, std::uint32_t commandCode) {
  if (kind == kNone || fired) return false;
  bool counts = false;
  switch (kind) {
    case kData: counts = frameType == qorva::kData; break;
    case kCommand: counts = frameType == qorva::kCommand && commandCode == code; break;
    case kPoll: counts = frameType == qorva::kPoll; break;
    case kHello: counts = frameType == qorva::kHello; break;
    case kAny: counts = true; break;
    case kNone: break;
  }
  if (!counts || ++seen != nth) return false;
  fired = true;
  return true;
}

// Every occurrence of the code is counted; with nth 0 each one matches, with nth 3 only the third
// does.
bool CommandSelector::Match(std::uint32_t commandCode) {
  if (!set || commandCode != code) return false;
  ++seen;
  return nth == 0 || seen == nth;
}

int ParseFrameSelector(const std::string& text, FrameSelector& s, std::string& why) {
  const auto parts = Split(text);
  const std::string& kind = parts[0];
  std::uint32_t a = 0;
  // b defaults to 1, so "command:CODE" selects the first occurrence of that command.
  std::uint32_t b = 1;
  bool ok = false;
  if (kind == "command") {
    ok = (parts.size() == 2 || parts.size() == 3) && Number(parts[1], a) && (parts.size() == 2 || Number(parts[2], b));
    s.kind = FrameSelector::kCommand;
    s.code = a;
  } else if (kind == "data" || kind == "poll" || kind == "hello" || kind == "any") {
    ok = parts.size() == 2 && Number(parts[1], b);
    s.kind = kind == "data" ? FrameSelector::kData
             : kind == "poll" ? FrameSelector::kPoll
             : kind == "hello" ? FrameSelector::kHello
                               : FrameSelector::kAny;
  }
  // A kind may already be set above, so on failure it is put back to kNone, leaving the selector
  // inactive; an N of 0 is refused, since counting starts at 1.
  if (!ok || b == 0) {
    s.kind = FrameSelector::kNone;
    why = "'" + text + "' is not a frame selector (data:N, command:CODE[:N], poll:N, hello:N, any:N; N from 1)";
    return 0;
  }
  s.nth = b;
  return 1;
}

int ParseCommandSelector(const std::string& text, CommandSelector& s, std::string& why) {
  const auto parts = Split(text);
  std::uint32_t code = 0;
  std::uint32_t nth = 0;
  // Split always gives parts[0], so the code is checked even for empty text; a missing N leaves
  // nth 0, every occurrence.
  if (parts.size() > 2 || !Number(parts[0], code) || (parts.size() == 2 && (!Number(parts[1], nth) || nth == 0))) {
    why = "'" + text + "' is not a command selector (CODE or CODE:N, N from 1)";
    return 0;
  }
  s.set = true;
  s.code = code;
  s.nth = nth;
  return 1;
}

}  // namespace terminal
