// picture_fixtures.h: small pictures made in the test: JPEGs (by libjpeg where the build has it) and bitmaps.
#pragma once
#include "support/test_files.h"

namespace pictavo::test {

// True when MakeJpeg encodes real pictures; otherwise it gives a stand-in with only the markers right.
bool RealJpegs();

// A width × height colour JPEG, baseline or progressive.
Bytes MakeJpeg(int width, int height, bool progressive = false);

// A progressive JPEG sending each coefficient of each component in a scan of its own: 190 scans, more
// than any real picture has. Only where RealJpegs().
Bytes MakeManyScanJpeg();

// A bottom-up Windows bitmap with a 40-byte info header; bits is 8, 24 or 32.
Bytes MakeBitmap(int width, int height, int bits);

// The 12-byte header and the three payloads in a row.
Bytes MakePackage(const Bytes& user, const Bytes& start, const Bytes& screens);

// Pictures placed in 51,200-byte slots with the 0xFF fill.
Bytes MakeScreenBlock(const std::vector<Bytes>& pictures);

}  // namespace pictavo::test
