// jpeg_decode_libjpeg.cpp: the full decode with libjpeg; its errors come back here by longjmp.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "check/jpeg_decode.h"

namespace pictavo::check {

namespace {

// Far above any real picture (a handful of scans), low enough that a crafted stream of thousands of
// tiny scans cannot keep the check busy for minutes.
constexpr int kMaxScans = 100;
// Progressive pictures keep every coefficient in memory; beyond this libjpeg fails instead.
constexpr long kMaxDecoderMemory = 256L * 1024 * 1024;

// Only plain data lives in the frames between setjmp and longjmp, so skipping them leaks nothing.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf escape;
  JpegDecode* result;  // outside DecodeJpeg's frame, so what longjmp skips cannot leave it stale
};

ErrorManager* ManagerOf(j_common_ptr info) { return reinterpret_cast<ErrorManager*>(info->err); }

[[noreturn]] void OnError(j_common_ptr info) {
  ErrorManager* manager = ManagerOf(info);
  (*info->err->format_message)(info, manager->result->message);
  std::longjmp(manager->escape, 1);
}

// Level -1 is a corrupt-data warning; higher levels are trace messages. Nothing goes to stderr.
void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  ErrorManager* manager = ManagerOf(info);
  if (manager->result->warnings++ == 0) (*info->err->format_message)(info, manager->result->message);
}

void OnProgress(j_common_ptr info) {
  if (info->is_decompressor == 0) return;
  j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) {
    ErrorManager* manager = ManagerOf(info);
    std::snprintf(manager->result->message, sizeof manager->result->message, "it has more than %d scans",
                  kMaxScans);
    manager->result->outcome = JpegDecode::NotDecoded;  // stopped by us, not by a fault in the picture
    std::longjmp(manager->escape, 1);
  }
}

}  // namespace

bool JpegDecodingAvailable() { return true; }

void DecodeJpeg(const std::uint8_t* bytes, std::size_t length, JpegDecode& result) {
  result = JpegDecode();
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  ErrorManager manager;
  info.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = OnError;
  manager.base.emit_message = OnMessage;
  manager.result = &result;
  jpeg_progress_mgr progress;
  std::memset(&progress, 0, sizeof progress);
  progress.progress_monitor = OnProgress;

  if (setjmp(manager.escape) != 0) {
    jpeg_destroy_decompress(&info);
    if (result.outcome != JpegDecode::NotDecoded) result.outcome = JpegDecode::Failed;
    return;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxDecoderMemory;
  info.progress = &progress;
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
  jpeg_read_header(&info, TRUE);
  result.headerRead = true;
  result.width = static_cast<std::int32_t>(info.image_width);
  result.height = static_cast<std::int32_t>(info.image_height);
  result.progressive = info.progressive_mode != 0;
  if (static_cast<std::uint64_t>(info.image_width) * info.image_height > kMaxDecodedPixels) {
    jpeg_destroy_decompress(&info);
    std::snprintf(result.message, sizeof result.message, "%d x %d pixels are too many", result.width,
                  result.height);
    result.outcome = JpegDecode::NotDecoded;
    return;
  }
  jpeg_start_decompress(&info);
  JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height) {
    if (jpeg_read_scanlines(&info, line, 1) != 1) break;  // the memory source never suspends
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  result.outcome = JpegDecode::Decoded;
}

}  // namespace pictavo::check
