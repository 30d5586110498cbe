// upload.h: one payload to the terminal: open, disable, blocks each confirmed by its block command,
// enable, close; with every failure rule in one place.
#pragma once
#include <cstdint>

#include "engine/payload.h"
#include "engine/upload_seat.h"
#include "package/image_package.h"
#include "terminal/terminal_library.h"

namespace pictavo {

constexpr long kPayloadDataType = 25;
constexpr long kEnableTerminalCommand = 129;
constexpr unsigned long kEnableCommandTimeout = 15000;
constexpr unsigned long kBlockCommandTimeout = 9000;
constexpr unsigned long kBlockWriteTimeout = 4000;

// Takes a link number (the settings dialog's mode 0) and opens it. Gives 1 and hands the number back
// through link; otherwise the library's answer, and link stays as it was.
int OpenTerminalLink(TerminalLibrary& terminal, long& link);

// Uploads the payload kind of package. The bytes are copied before anything can drain a message queue.
// Rules: a failed open sends nothing; a refused disable sends no block; a failed block write ends the
// blocks; a refused block command on any block fails the upload but the later blocks still go; once
// disabled, the terminal is always enabled again, and a refused enable fails the upload (nothing was
// committed); the link is always closed, with 0 when none was opened.
UploadReport UploadPayload(TerminalLibrary& terminal, const ImagePackage& package, int kind, UploadSeat& seat);

// The same sequence and rules, sent straight from shared bytes that no one changes while any upload
// runs (the production station writes one content into many terminals at once: no copy per target).
UploadReport UploadSharedPayload(TerminalLibrary& terminal, int kind, PayloadView shared, UploadSeat& seat);

}  // namespace pictavo
