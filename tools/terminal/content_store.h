// content_store.h: the terminal's committed content in its output folder, with manifest and preview.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "staging.h"

namespace terminal {

// Files: user-image.bin, start-image.bin (and start-image.bmp when it holds a bitmap), screen-set.bin
// and screen-NN.jpg per filled slot, manifest.txt (lengths, CRC-32s, a line per update), preview.html.
class ContentStore {
 public:
  // Creates the folder when missing and takes up the content and update history already there.
  int Open(const std::string& dir, std::string& why);

  // Replaces the files of the given payloads: all are written aside first, so a failure leaves the
  // current content whole. Gives 1, or 0 and why.
  int Commit(const std::vector<CommitItem>& items, std::string& why);

  // Adds "update N: text" to the manifest's history; gives N.
  int RecordUpdate(const std::string& text);

  const std::string& dir() const { return dir_; }

 private:
  struct Held {
    bool present = false;
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
    std::uint32_t slots = 0;
    std::vector<int> filled;  // screen set: slots holding a JPEG
  };
  std::string Path(const std::string& name) const;
  void Describe(int payload, const std::vector<std::uint8_t>& bytes);
  int WriteManifest();
  int WritePreview();

  std::string dir_;
  Held held_[kPayloadCount];
  bool startIsBitmap_ = false;
  std::vector<std::string> history_;
};

// Gives the size of the bitmap file at the start of a start image block, 0 when it holds none.
std::uint32_t BitmapFileSize(const std::vector<std::uint8_t>& block);

}  // namespace terminal
