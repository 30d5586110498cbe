// content_store.cpp: writing committed payloads, the manifest and the preview page.
#include "content_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "crc32.h"
#include "wire.h"

namespace terminal {
namespace fs = std::filesystem;

namespace {

int WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t length, std::string& why) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    why = "creating " + path + ": " + std::strerror(errno);
    return 0;
  }
  bool ok = length == 0 || std::fwrite(data, 1, length, f) == length;
  int error = errno;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    why = "writing " + path + ": " + std::strerror(error != 0 ? error : errno);
    std::remove(path.c_str());
    return 0;
  }
  return 1;
}

int ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return 1;
}

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

std::string ScreenName(std::uint32_t slot) {
  char text[32];
  std::snprintf(text, sizeof text, "screen-%02u.jpg", slot);
  return text;
}

// A JPEG ends with FF D9; the 0xFF filling after it in its slot is not part of it.
std::size_t JpegLength(const std::uint8_t* slot) {
  std::size_t n = kScreenSlotSize;
  while (n > 2 && slot[n - 1] == 0xFF) --n;
  return n;
}

}  // namespace

std::uint32_t BitmapFileSize(const std::vector<std::uint8_t>& block) {
  if (block.size() < 26 || block[0] != 'B' || block[1] != 'M') return 0;
  const std::uint32_t size = qorva::GetU32(block.data() + 2);
  const std::uint32_t bits = qorva::GetU32(block.data() + 10);
  const std::uint32_t dib = qorva::GetU32(block.data() + 14);
  const bool dibOk = dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 108 || dib == 124;
  if (size < 26 || size > block.size() || bits >= size || !dibOk || 14 + dib > size) return 0;
  return size;
}

std::string ContentStore::Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

void ContentStore::Describe(int payload, const std::vector<std::uint8_t>& bytes) {
  Held& h = held_[payload];
  h.present = true;
  h.length = bytes.size();
  h.crc = qorva::Crc32(bytes.data(), bytes.size());
  h.filled.clear();
  h.slots = 0;
  if (payload == kScreenSet) {
    h.slots = static_cast<std::uint32_t>(bytes.size() / kScreenSlotSize);
    for (std::uint32_t s = 0; s < h.slots; ++s) {
      if (SlotIsJpeg(bytes.data() + std::size_t{s} * kScreenSlotSize)) h.filled.push_back(static_cast<int>(s));
    }
  }
  if (payload == kStartImage) startIsBitmap_ = BitmapFileSize(bytes) > 0;
}

int ContentStore::Open(const std::string& dir, std::string& why) {
  dir_ = dir;
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec || !fs::is_directory(dir_)) {
    why = "creating the output folder " + dir_ + ": " + (ec ? ec.message() : std::string("not a folder"));
    return 0;
  }
  for (int p = 0; p < kPayloadCount; ++p) {
    std::vector<std::uint8_t> bytes;
    held_[p] = Held();
    if (ReadWhole(Path(PayloadFile(p)), bytes)) Describe(p, bytes);
  }
  history_.clear();
  std::ifstream manifest(Path("manifest.txt"));
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.rfind("update ", 0) == 0) history_.push_back(line);
  }
  if (!WriteManifest() || !WritePreview()) {
    why = "writing into " + dir_ + ": " + std::strerror(errno);
    return 0;
  }
  return 1;
}

int ContentStore::Commit(const std::vector<CommitItem>& items, std::string& why) {
  // Everything goes to ".new" files first; only when all are written do they replace the old ones.
  std::vector<std::pair<std::string, std::string>> renames;
  auto stage = [&](const std::string& name, const std::uint8_t* data, std::size_t length) {
    std::string aside = Path(name + ".new");
    if (!WriteWhole(aside, data, length, why)) return 0;
    renames.emplace_back(aside, Path(name));
    return 1;
  };
  bool ok = true;
  for (const CommitItem& item : items) {
    ok = ok && stage(PayloadFile(item.payload), item.bytes.data(), item.bytes.size());
    if (ok && item.payload == kStartImage) {
      if (std::uint32_t size = BitmapFileSize(item.bytes)) ok = stage("start-image.bmp", item.bytes.data(), size);
    }
    if (ok && item.payload == kScreenSet) {
      for (std::size_t s = 0; ok && s < item.bytes.size() / kScreenSlotSize; ++s) {
        const std::uint8_t* slot = item.bytes.data() + s * kScreenSlotSize;
        if (SlotIsJpeg(slot)) ok = stage(ScreenName(static_cast<std::uint32_t>(s)), slot, JpegLength(slot));
      }
    }
  }
  if (!ok) {
    for (auto& r : renames) std::remove(r.first.c_str());
    return 0;
  }
  for (const CommitItem& item : items) {
    if (item.payload == kStartImage) std::remove(Path("start-image.bmp").c_str());
    if (item.payload == kScreenSet) {
      for (int s : held_[kScreenSet].filled) std::remove(Path(ScreenName(static_cast<std::uint32_t>(s))).c_str());
    }
  }
  for (auto& r : renames) {
    if (std::rename(r.first.c_str(), r.second.c_str()) != 0) {
      why = "renaming " + r.first + ": " + std::strerror(errno);
      ok = false;
    }
  }
  for (const CommitItem& item : items) Describe(item.payload, item.bytes);
  WriteManifest();
  WritePreview();
  return ok ? 1 : 0;
}

int ContentStore::RecordUpdate(const std::string& text) {
  const int number = static_cast<int>(history_.size()) + 1;
  history_.push_back("update " + std::to_string(number) + ": " + text);
  WriteManifest();
  return number;
}

int ContentStore::WriteManifest() {
  std::ostringstream out;
  out << "pictavo-terminal content\n";
  for (int p = 0; p < kPayloadCount; ++p) {
    const Held& h = held_[p];
    out << PayloadFile(p) << ": ";
    if (!h.present) {
      out << "none\n";
      continue;
    }
    out << h.length << " bytes, crc32 " << Hex(h.crc);
    if (p == kScreenSet) out << ", " << h.slots << " slots, " << h.filled.size() << " filled";
    out << "\n";
  }
  out << "updates:\n";
  for (const std::string& line : history_) out << line << "\n";
  const std::string text = out.str();
  std::string why;
  const std::string aside = Path("manifest.txt.new");
  if (!WriteWhole(aside, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), why)) return 0;
  return std::rename(aside.c_str(), Path("manifest.txt").c_str()) == 0 ? 1 : 0;
}

int ContentStore::WritePreview() {
  std::ostringstream out;
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Terminal content</title>\n"
         "<style>body{font-family:sans-serif;margin:1em}figure{display:inline-block;margin:.5em;"
         "text-align:center}img{max-width:320px;border:1px solid #888}</style></head><body>\n"
         "<h1>Terminal content</h1>\n<h2>Start image</h2>\n";
  const Held& start = held_[kStartImage];
  if (!start.present) {
    out << "<p>No start image.</p>\n";
  } else if (startIsBitmap_) {
    out << "<p><img src=\"start-image.bmp\" alt=\"start image\"></p>\n";
  } else {
    out << "<p>" << start.length << " bytes, not a bitmap.</p>\n";
  }
  out << "<h2>User image</h2>\n";
  const Held& user = held_[kUserImage];
  if (user.present) {
    out << "<p>" << user.length << " bytes, CRC-32 " << Hex(user.crc) << ".</p>\n";
  } else {
    out << "<p>No user image.</p>\n";
  }
  out << "<h2>Screens</h2>\n";
  const Held& screens = held_[kScreenSet];
  if (!screens.present) {
    out << "<p>No screen set.</p>\n";
  } else {
    out << "<p>" << screens.slots << " slots, " << screens.filled.size() << " filled.</p>\n";
    for (int s : screens.filled) {
      const std::string name = ScreenName(static_cast<std::uint32_t>(s));
      out << "<figure><img src=\"" << name << "\" alt=\"screen " << s << "\"><figcaption>" << s
          << "</figcaption></figure>\n";
    }
  }
  out << "</body></html>\n";
  const std::string text = out.str();
  std::string why;
  const std::string aside = Path("preview.html.new");
  if (!WriteWhole(aside, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), why)) return 0;
  return std::rename(aside.c_str(), Path("preview.html").c_str()) == 0 ? 1 : 0;
}

}  // namespace terminal
