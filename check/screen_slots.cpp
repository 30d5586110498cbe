// screen_slots.cpp: markers, then a full decode, of each picture in a screen set block.
#include "check/screen_slots.h"

#include <algorithm>

#include "check/findings.h"
#include "check/jpeg_decode.h"
#include "package/image_package.h"

namespace pictavo::check {

namespace {

// The slot's picture: its bytes up to the 0xFF fill. A JPEG ends with FF D9, never with 0xFF.
std::uint32_t ContentLength(const std::uint8_t* slot, std::uint32_t size) {
  while (size > 0 && slot[size - 1] == 0xFF) --size;
  // An all-0xFF slot gives 0. A 30,000-byte picture followed by fill gives 30,000.
  return size;
}

// The first slot's picture size, which the others are compared with.
struct FirstSize {
  // Stays false until the first slot that gets past a failed decode, and that slot's size becomes
  // the reference for all later slots.
  bool known = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

void CheckDecode(const std::uint8_t* picture, std::uint32_t size, const std::string& file, ScreenSlot& slot,
                 FirstSize& first, CheckReport& report) {
  JpegDecode decode;
  DecodeJpeg(picture, size, decode);
  // Builds without a decoder stop here, so the slot keeps only what the marker checks gave it and
  // decoded stays false.
  if (decode.outcome == JpegDecode::Unavailable) return;
  // The size is kept whenever the header was read, even if the decode failed later.
  if (decode.headerRead) {
    slot.width = decode.width;
    slot.height = decode.height;
    slot.progressive = decode.progressive;
  }
  const int index = slot.index;
  switch (decode.outcome) {
    // A failed decode returns before the progressive and size checks, and it never sets the
    // reference size.
    case JpegDecode::Failed:
      AddFinding(report, Severity::Error, file, "jpeg-decode-error", "slot %02d does not decode: %s", index,
                 decode.message);
      return;
    case JpegDecode::NotDecoded:
      AddFinding(report, Severity::Warning, file, "jpeg-not-decoded", "slot %02d is not decoded here: %s", index,
                 decode.message);
      break;
    default:
      // Any decoder warning makes the slot count as corrupt, and decoded becomes true only for a
      // decode without warnings.
      if (decode.warnings > 0) {
        AddFinding(report, Severity::Error, file, "jpeg-corrupt-data", "slot %02d holds corrupt data: %s", index,
                   decode.message);
      } else {
        slot.decoded = true;
      }
      break;
  }
  if (decode.progressive) {
    AddFinding(report, Severity::Warning, file, "jpeg-progressive",
               "slot %02d is progressive; many terminals decode baseline pictures only", index);
  }
  // Later slots are compared with the first one to reach here, so a mismatch is always reported
  // against the earlier slot.
  if (!first.known) {
    first = FirstSize{true, decode.width, decode.height};
  } else if (decode.width != first.width || decode.height != first.height) {
    AddFinding(report, Severity::Warning, file, "jpeg-size-differs", "slot %02d is %d x %d, the first one %d x %d",
               index, decode.width, decode.height, first.width, first.height);
  }
}

}  // namespace

void CheckScreenSlots(const std::uint8_t* block, std::uint64_t length, const std::vector<std::string>& slotFiles,
                      CheckReport& report) {
  FirstSize first;
  const std::uint64_t slotSize = static_cast<std::uint64_t>(kScreenSlotSize);
  // Steps one slot at a time, and index counts slots from 0 in block order.
  for (std::uint64_t offset = 0, index = 0; offset < length; offset += slotSize, ++index) {
    const std::uint8_t* start = block + offset;
    // The last slot gets the remainder: a length of 51,300 gives a second slot of 100 bytes.
    const std::uint32_t size = static_cast<std::uint32_t>(std::min(slotSize, length - offset));
    ScreenSlot slot;
    slot.index = static_cast<std::int32_t>(index);
    // Slots beyond the end of slotFiles are reported with an empty file name.
    slot.file = index < slotFiles.size() ? slotFiles[index] : std::string();
    slot.contentLength = ContentLength(start, size);
    const std::string& file = slot.file;
    const int shown = slot.index;
    if (slot.contentLength == 0) {
      AddFinding(report, Severity::Warning, file, "screen-empty-slot",
                 "slot %02d holds no picture: it is 0xFF throughout", shown);
    } else if (slot.contentLength < 2 || start[0] != 0xFF || start[1] != 0xD8) {
      AddFinding(report, Severity::Error, file, "jpeg-no-soi",
                 "slot %02d does not begin with the JPEG start marker FF D8", shown);
    } else if (slot.contentLength < 4 || start[slot.contentLength - 2] != 0xFF ||
               start[slot.contentLength - 1] != 0xD9) {
      AddFinding(report, Severity::Error, file, "jpeg-no-eoi",
                 "slot %02d does not end with the JPEG end marker FF D9 before its 0xFF fill: the picture is cut "
                 "short or followed by other bytes",
                 shown);
    } else {
      CheckDecode(start, slot.contentLength, file, slot, first, report);
    }
    // Every slot is added to the summary whatever its findings, so the summary has one entry per
    // slot.
    report.summary.slots.push_back(slot);
  }
}

}  // namespace pictavo::check
