// The driver's core: errors, sending with a reply callback, pumping, waiting, settling.
#include <set>
#include <sstream>

#include "driver_internal.h"
#include "uidriver.h"

namespace uidriver {
namespace {

// Replies to SendMessageCallback arrive on the sending thread while it pumps; a driver lives on
// one thread, so one set per process is enough.
std::set<ULONG_PTR>& Replied() {
  // Tickets are removed as they are consumed, so the set holds only replies that no one has
  // collected yet.
  static std::set<ULONG_PTR> replied;
  return replied;
}

ULONG_PTR& LastTicket() {
  // The counter is incremented before use, so the first ticket is 1, and 0 stays free to signal a
  // failed send.
  static ULONG_PTR ticket = 0;
  return ticket;
}

// This runs inside message dispatch on the sending thread, and only records that the handler
// returned.
void CALLBACK OnReply(HWND, UINT, ULONG_PTR ticket, LRESULT) { Replied().insert(ticket); }

}  // namespace

Driver::Driver(DWORD timeoutMs) : timeoutMs_(timeoutMs) {
  MSG msg;
  // A thread has no message queue until it first uses one, and callback replies can only be
  // delivered to a queue.
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // gives this thread a message queue
}

int Driver::Fail(const std::string& message) {
  error_ = message;
  return 0;
}

int Driver::Pump(DWORD maxWaitMs) {
  MSG msg;
  // The queue is drained, then waits up to maxWaitMs for new input, then drained again, so
  // callbacks that arrive during the wait are dispatched before returning.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  MsgWaitForMultipleObjects(0, nullptr, FALSE, maxWaitMs, QS_ALLINPUT);
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 1;
}

int Driver::WaitFor(const std::function<bool()>& condition, const std::string& what) {
  return WaitFor(condition, what, timeoutMs_);
}

int Driver::WaitFor(const std::function<bool()>& condition, const std::string& what, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return 1;
    // Unsigned subtraction gives the right elapsed time even when GetTickCount wraps around
    // between the two reads.
    if (GetTickCount() - start >= timeoutMs) {
      return Fail("timed out after " + std::to_string(timeoutMs) + " ms waiting for " + what);
    }
    Pump(10);
  }
}

ULONG_PTR Driver::SendAsync(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  const ULONG_PTR ticket = ++LastTicket();
  if (!SendMessageCallbackA(target, message, wParam, lParam, OnReply, ticket)) return 0;
  // The target is recorded against its ticket so Settle can tell later whether the message is
  // still outstanding.
  pending_[ticket] = target;
  return ticket;
}

// Pumps until the reply to ticket arrives (the handler has run), the target is destroyed, or a
// dialog owned by owner shows (the handler runs a modal loop: *modal gets the dialog).
int Driver::AwaitSent(ULONG_PTR ticket, HWND target, HWND owner, const std::string& what, HWND* modal) {
  *modal = nullptr;
  const DWORD start = GetTickCount();
  for (;;) {
    Pump(0);
    // Checked in this order: the reply, then the target gone, then a modal dialog; one of them
    // ends the wait.
    if (Replied().erase(ticket)) {
      pending_.erase(ticket);
      return 1;
    }
    if (!IsWindow(target)) {
      pending_.erase(ticket);
      return 1;
    }
    if (HWND shown = detail::FindOwnedDialog(owner, DialogKind::Any)) {
      *modal = shown;
      return 1;
    }
    if (GetTickCount() - start >= timeoutMs_) {
      return Fail("timed out after " + std::to_string(timeoutMs_) + " ms waiting for " + what +
                  " to be handled (no reply, no modal window)");
    }
    Pump(5);
  }
}

int Driver::Settle(HWND dialog, HWND* modal) {
  *modal = nullptr;
  auto settled = [&]() {
    for (auto it = pending_.begin(); it != pending_.end();) {
      // An entry is resolved when its reply has arrived or its target window no longer exists.
      if (Replied().erase(it->first) || !IsWindow(it->second)) {
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    if (pending_.empty()) return true;
    *modal = detail::FindOwnedDialog(dialog, DialogKind::Any);
    return *modal != nullptr;
  };
  return WaitFor(settled, "the pending clicks into " + Describe(dialog) + " to be handled");
}

std::string Describe(HWND window) {
  if (!IsWindow(window)) return "window " + detail::Hex(reinterpret_cast<ULONG_PTR>(window)) + " (gone)";
  char text[128] = "";
  GetWindowTextA(window, text, sizeof text);
  std::ostringstream out;
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  // A control is described by its ID, class and any text, followed by its top-level window;
  // GA_ROOT never returns a child window, so the recursion goes only one level deep.
  if (style & WS_CHILD) {
    out << "control " << GetDlgCtrlID(window) << " (" << detail::ClassOf(window);
    if (text[0]) out << " \"" << text << "\"";
    out << ") of " << Describe(GetAncestor(window, GA_ROOT));
  } else {
    out << "window \"" << text << "\" (" << detail::ClassOf(window) << ")";
  }
  return out.str();
}

namespace detail {

std::string ClassOf(HWND window) {
  char name[64] = "";
  // Class names longer than the buffer are cut short, which is enough for the short dialog and
  // control class names compared here.
  GetClassNameA(window, name, sizeof name);
  return name;
}

// "#32770" is the system class of standard dialog boxes, which is also the class of message boxes.
bool IsDialogWindow(HWND window) { return ClassOf(window) == "#32770"; }

HWND FindChild(HWND parent, const char* className, int id) {
  // Only direct children of the given class are searched, and the first one with a matching
  // control ID is returned.
  for (HWND child = FindWindowExA(parent, nullptr, className, nullptr); child;
       child = FindWindowExA(parent, child, className, nullptr)) {
    if (GetDlgCtrlID(child) == id) return child;
  }
  return nullptr;
}

namespace {

struct OwnedSearch {
  HWND owner;
  DialogKind kind;
  HWND found;
};

BOOL CALLBACK MatchOwned(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<OwnedSearch*>(param);
  // A window must be visible, have this exact owner, be a dialog, and match the kind, unless any
  // kind is asked for.
  if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != search->owner) return TRUE;
  if (!IsDialogWindow(window)) return TRUE;
  if (search->kind != DialogKind::Any && Driver::KindOf(window) != search->kind) return TRUE;
  search->found = window;
  return FALSE;  // EnumWindows goes top to bottom: the first match is the topmost
}

}  // namespace

HWND FindOwnedDialog(HWND owner, DialogKind kind) {
  OwnedSearch search{owner, kind, nullptr};
  EnumWindows(MatchOwned, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string Hex(ULONG_PTR value) {
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

}  // namespace detail
}  // namespace uidriver
