// QorvaViaDev.h: the terminal library: opens the link to a terminal and sends it commands and data blocks.
#pragma once

// HWND exactly as <windows.h> declares it, so this header needs no system header; on other systems it
// is an opaque window handle that the progress hook below receives back.
struct HWND__;
typedef HWND__* HWND;

#if defined(_WIN32) && defined(QORVAVIA_BUILD_DLL)
#define QORVAVIA_API __declspec(dllexport)
#elif defined(_WIN32) && !defined(QORVAVIA_STATIC)
#define QORVAVIA_API __declspec(dllimport)
#else
#define QORVAVIA_API
#endif

struct QvTerminalContent;

// Every call gives 1 on success and another value on failure.
class QORVAVIA_API CQorvaViaDev {
 public:
  // settingsFile: the INI file holding the link settings (section "QorvaViaLink"); a name without a
  // folder is looked up in the Windows directory.
  CQorvaViaDev(const char* settingsFile);
  ~CQorvaViaDev();

  // mode 0: gives the number of a new link to the configured terminal (0 when no link can be had).
  // mode 1: shows the link settings dialog and stores the operator's choice (1 stored, 2 cancelled).
  // The pointer arguments are not used.
  long Qorva_ShowComPropertyDlgWindow(int mode, long*, long*, long*, char*, long*, long*, long*, long*);

  // Opens the link: connects (TCP) or opens the port (serial), then greets the terminal.
  long Qorva_OpenCommPort(long link);

  // Sends a command with its parameter and *value (0 when value is null) and waits up to timeoutMs
  // without an answer. *status gets the terminal's result (1 done). *value is never written.
  long Qv_SendCommandToQorva(long link, long command, unsigned long parameter, unsigned short* status,
                             unsigned long* value, unsigned long timeoutMs);

  // Sends a block of up to 524,288 bytes and gives 1 once the terminal confirmed its length and
  // checksum. While it runs, window gets message 0x500 (sent, not posted) with the confirmed percentage
  // of the block in wParam whenever it changes, 0 first and 100 last. Fails after timeoutMs without
  // progress from the terminal. dataType must be 25.
  long Qv_WriteDataToQorva(long link, long dataType, void* block, unsigned long length, unsigned long reserved,
                           unsigned short* status, unsigned long* reserved2, unsigned long timeoutMs, HWND window);

  // Closes the link; nothing happens for 0 or a link that is not open.
  void Qv_DisConnect(long link);

  // The id the terminal named itself by in its answer to this link's greeting, into buf (size bytes,
  // the terminating zero included). 1: buf holds the id; 3: the terminal answered without one (buf
  // gets ""); 0: no answer yet (call it after a command), the link is not open, or the id does not fit.
  long Qv_GetTerminalId(long link, char* buf, unsigned long size);

  // Asks the terminal what it holds now (command 200): for each payload its length and CRC-32, and
  // the number of its last committed update. 1: *out filled; 3: the terminal does not know the query
  // (an older terminal); another value: no answer within timeoutMs or a malformed one.
  long Qv_QueryTerminalContent(long link, QvTerminalContent* out, unsigned long timeoutMs);

 private:
  CQorvaViaDev(const CQorvaViaDev&);
  CQorvaViaDev& operator=(const CQorvaViaDev&);
  struct Impl;
  Impl* impl_;
};

// The progress message a block write sends to its window.
#define QORVAVIA_PROGRESS_MESSAGE 0x500

#if !defined(_WIN32)
// Where progress goes on systems without window messages: the hook gets the window handle passed to
// Qv_WriteDataToQorva, the message 0x500, the percentage and 0, on the caller's thread. One hook per
// process; null removes it.
typedef long (*QorvaProgressHook)(HWND window, unsigned int message, unsigned long wParam, long lParam);
QORVAVIA_API void QorvaSetProgressHook(QorvaProgressHook hook);
#endif

// For measurements: the calls since the library was loaded that had to wait for the terminal's answer
// with nothing left to send (a write overlaps its calls, so most return without such a wait).
QORVAVIA_API unsigned long QorvaGetCallWaits();

// The answer of Qv_QueryTerminalContent: one row per payload the terminal knows, by its block command.
struct QvHeldPayload {
  long blockCommand;       // 35 user image, 33 start image, 34 screen set
  long held;               // 1: the terminal holds it; 0: nothing of it (length and crc32 are 0)
  unsigned long length;    // bytes
  unsigned long crc32;     // CRC-32 (IEEE, as zlib computes it) of its bytes
};

struct QvTerminalContent {
  unsigned long lastCommittedUpdate;  // the number of the terminal's last committed update; 0: none
  long payloadCount;                  // rows used in payloads
  QvHeldPayload payloads[16];
};
