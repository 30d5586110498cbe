// preview_page.cpp: the preview page: the start image, the user image's size and checksum, the screens.
#include "preview_page.h"

#include <sstream>

#include "terminal_log.h"

namespace terminal {

// Reads content by kStartImage, kUserImage and kScreenSet, so it must hold at least kPayloadCount
// summaries in index order.
std::string PreviewPage(const std::vector<PayloadSummary>& content) {
  std::ostringstream out;
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Terminal content</title>\n"
         "<style>body{font-family:sans-serif;margin:1em}figure{display:inline-block;margin:.5em;"
         "text-align:center}img{max-width:320px;border:1px solid #888}</style></head><body>\n"
         "<h1>Terminal content</h1>\n<h2>Start image</h2>\n";
  const PayloadSummary& start = content[kStartImage];
  if (!start.present) {
    out << "<p>No start image.</p>\n";
  } else if (start.bitmap) {
    // Refers to start-image.bmp by name only; the page does not check that the file is there.
    out << "<p><img src=\"start-image.bmp\" alt=\"start image\"></p>\n";
  } else {
    // A start image that is present but not a bitmap is shown only by its length.
    out << "<p>" << start.length << " bytes, not a bitmap.</p>\n";
  }
  out << "<h2>User image</h2>\n";
  const PayloadSummary& user = content[kUserImage];
  if (user.present) {
    // HexText pads to eight digits, e.g. a CRC of 0x1a2b shows as 00001a2b.
    out << "<p>" << user.length << " bytes, CRC-32 " << HexText(user.crc) << ".</p>\n";
  } else {
    out << "<p>No user image.</p>\n";
  }
  out << "<h2>Screens</h2>\n";
  const PayloadSummary& screens = content[kScreenSet];
  if (!screens.present) {
    out << "<p>No screen set.</p>\n";
  } else {
    // e.g. three whole slots with JPEGs in slots 0 and 2 print "3 slots, 2 filled." followed by
    // two figures.
    out << "<p>" << screens.slots << " slots, " << screens.filled.size() << " filled.</p>\n";
    for (int s : screens.filled) {
      // Uses the same naming as the screen files, so the image source matches screen-NN.jpg.
      const std::string name = ScreenFileName(s);
      out << "<figure><img src=\"" << name << "\" alt=\"screen " << s << "\"><figcaption>" << s
          << "</figcaption></figure>\n";
    }
  }
  out << "</body></html>\n";
  return out.str();
}

}  // namespace terminal
