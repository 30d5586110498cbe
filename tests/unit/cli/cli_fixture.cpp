// cli_fixture.cpp: the pictavo program run as a child with its output caught; JPEG and bitmap files.
#include "cli_fixture.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <jpeglib.h>

namespace pictavo::clitest {

// Parses with exceptions turned off, so output that is not JSON (including empty output) gives
// nlohmann's discarded value instead of throwing; callers test it with is_object() before reading
// fields.
nlohmann::json CliRun::Json() const { return nlohmann::json::parse(out, nullptr, false); }

// Standard output always goes to a temporary file, and standard error goes to either a second file
// or a pseudo-terminal. The child is polled every 10 ms until it exits or timeoutMs runs out. Both
// files are read back and removed afterwards.
CliRun RunCli(const std::vector<std::string>& args, int timeoutMs, bool stderrOnTerminal) {
  CliRun run;
  char outName[] = "/tmp/pictavo-cli-out-XXXXXX";
  char errName[] = "/tmp/pictavo-cli-err-XXXXXX";
  int out = mkstemp(outName);
  int err = mkstemp(errName);
  int ptyMain = -1, ptySide = -1;
  // When no pty can be had, it returns at once with code -1 and starts no program.
  if (stderrOnTerminal && openpty(&ptyMain, &ptySide, nullptr, nullptr, nullptr) != 0) return run;
  // The terminal's side is read while the program runs, so a full pty never stops it.
  std::string fromTerminal;
  std::thread reader;
  if (stderrOnTerminal) {
    // The thread captures fromTerminal by reference, so nothing else reads that string until the
    // join below.
    reader = std::thread([&] {
      char buffer[4096];
      for (ssize_t n; (n = read(ptyMain, buffer, sizeof buffer)) > 0;) fromTerminal.append(buffer, n);
    });
  }
  // execv does no PATH search, so the first element must be the program's full path.
  std::vector<std::string> argv = {PICTAVO_CLI_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = fork();
  // In the child, descriptor 1 becomes the output file and descriptor 2 becomes either the pty's
  // side or the error file.
  if (pid == 0) {
    dup2(out, 1);
    dup2(stderrOnTerminal ? ptySide : err, 2);
    std::vector<char*> raw;
    // data() gives a writable char* into each string; argv outlives the execv call, so the
    // pointers stay valid.
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    // This is reached only when execv failed; _exit skips the parent's atexit handlers and stdio
    // flushes, and the run reports 127.
    _exit(127);
  }
  int status = 0;
  bool ended = false;
  // Each pass waits 10 ms, so the 60000 ms default allows up to 6000 polls. If fork failed (pid
  // -1), the loop is skipped entirely and the code stays -1.
  for (int waited = 0; pid > 0 && waited < timeoutMs; waited += 10) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Reaping after SIGKILL leaves no zombie behind; code stays -1 because ended is false.
  if (pid > 0 && !ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // Only a normal exit sets the code. A child ended by a signal also leaves -1.
  if (ended && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  close(out);
  close(err);
  if (stderrOnTerminal) {
    close(ptySide);  // the reader sees the end once the program's copy is gone too
    // Joining before fromTerminal is read keeps the reader's appends and the copy below from
    // overlapping.
    reader.join();
    close(ptyMain);
  }
  test::Bytes o = test::ReadBytes(outName), e = test::ReadBytes(errName);
  run.out.assign(o.begin(), o.end());
  run.err.assign(e.begin(), e.end());
  // With a pty, nothing reached the error file, so the text read from the terminal replaces it.
  if (stderrOnTerminal) run.err = fromTerminal;
  std::remove(outName);
  std::remove(errName);
  return run;
}

// Builds a one-component greyscale JPEG in memory. jpeg_mem_dest lets libjpeg allocate and grow
// the buffer, and finish_compress sets its final size.
test::Bytes MakeJpeg(int width, int height, unsigned seed) {
  jpeg_compress_struct compress{};
  jpeg_error_mgr errors{};
  compress.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compress);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&compress, &buffer, &size);
  compress.image_width = width;
  compress.image_height = height;
  compress.input_components = 1;
  compress.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&compress);
  jpeg_start_compress(&compress, TRUE);
  std::vector<unsigned char> row(width);
  while (compress.next_scanline < compress.image_height) {
    // Grey level = (3x + 5·row + 40·seed) mod 256. For example, x=2, row 1, seed 1 gives 6+5+40 =
    // 51. Different seeds shift every pixel, so the pictures differ.
    for (int x = 0; x < width; ++x) row[x] = static_cast<unsigned char>((x * 3 + compress.next_scanline * 5 + seed * 40) & 0xFF);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&compress, rows, 1);
  }
  jpeg_finish_compress(&compress);
  // The bytes are copied out before the compressor is destroyed, then the libjpeg-allocated buffer
  // is released with free.
  test::Bytes bytes(buffer, buffer + size);
  jpeg_destroy_compress(&compress);
  std::free(buffer);
  return bytes;
}

test::Bytes MakeBitmap(int width, int height) {
  // BMP rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, padded to 16, and width
  // 64 gives 192 with no padding.
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const std::uint32_t pixels = static_cast<std::uint32_t>(rowBytes * height);
  // 54 is the 14-byte file header plus the 40-byte info header, with pixels right after. A 64x48
  // image gives 9216 pixel bytes and 9270 file bytes.
  const std::uint32_t fileSize = 54 + pixels;
  test::Bytes b(fileSize, 0);
  // Writes n bytes of v little-endian starting at offset at, as BMP header fields are stored.
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, fileSize, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(width), 4);
  // A positive height marks rows stored bottom-up. The compression field at offset 30 stays zero
  // from the zero-filled buffer, meaning uncompressed.
  put(22, static_cast<std::uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, pixels, 4);
  // Filler bytes i*7 truncated to 8 bits; row padding bytes are filled too.
  for (std::uint32_t i = 0; i < pixels; ++i) b[54 + i] = static_cast<std::uint8_t>(i * 7);
  return b;
}

Sources MakeSources(const test::TempDir& dir, std::size_t userLength, int screenCount) {
  Sources s;
  s.user = dir.Join("user.bin");
  test::WriteBytes(s.user, test::Pattern(userLength, 9));
  s.start = dir.Join("logo.bmp");
  test::WriteBytes(s.start, MakeBitmap(64, 48));
  s.screens = dir.Join("screens");
  test::MakeDirectory(s.screens);
  for (int i = 0; i < screenCount; ++i) {
    // One screen size, as a terminal has; the seed makes each picture different.
    s.jpegs.push_back(MakeJpeg(120, 80, static_cast<unsigned>(i)));
    char name[32];
    // The leading slash joins onto a folder path with no trailing separator. %02d gives
    // "/03-screen.jpg" for i=3, so names sort in index order up to 99.
    std::snprintf(name, sizeof name, "/%02d-screen.jpg", i);
    test::WriteBytes(s.screens + name, s.jpegs.back());
  }
  return s;
}

}  // namespace pictavo::clitest
