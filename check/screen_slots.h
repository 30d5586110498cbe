// screen_slots.h: the checks every slot of a screen set block gets, whether built from a folder or
// carried in a package file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "check/content_check.h"

namespace pictavo::check {

// Checks the slots of block (length bytes; a last slot shorter than 51,200 bytes is checked as it is):
// each must hold one complete JPEG (SOI FF D8 first, EOI FF D9 last before the 0xFF fill) and, where
// the build decodes JPEG, decode cleanly as a baseline picture of the first slot's size. slotFiles[i]
// is the file findings about slot i name. Adds a ScreenSlot to the summary for every slot.
void CheckScreenSlots(const std::uint8_t* block, std::uint64_t length, const std::vector<std::string>& slotFiles,
                      CheckReport& report);

}  // namespace pictavo::check
