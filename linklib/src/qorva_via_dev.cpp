// qorva_via_dev.cpp: CQorvaViaDev: link numbers, their links, and the guards that keep nested calls safe.
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../codec/block_geometry.h"
#include "../codec/content_answer.h"
#include "../codec/frame.h"
#include "QorvaViaDev.h"
#include "link.h"
#include "link_settings.h"
#include "progress.h"
#include "settings_dialog.h"

namespace {

// Links handed out and not yet closed; the oldest unopened one makes room when all are taken.
constexpr std::size_t kMaxLinks = 16;

// One handed-out link number with its link. busy and closeRequested let Qv_DisConnect arrive while
// a call on the same link is still running, without destroying the link under that call. lastError
// is passed to the link as the place for its reason when a call fails.
struct Slot {
  // 0 is never a live number: nextNumber starts at 1 and wraps back to 1, and HandOutLink gives 0
  // for failure. This is why Qv_DisConnect can ignore 0.
  long number = 0;
  std::unique_ptr<qorva::Link> link;
  bool busy = false;            // a call on this link is under way (the caller may re-enter us meanwhile)
  bool closeRequested = false;  // Qv_DisConnect came while busy: close once the call returns
  std::string lastError;
};

}  // namespace

// lock guards only the slots list and nextNumber. Slot flags and link calls are used outside it,
// so a Slot pointer stays usable only until Remove takes that slot out.
struct CQorvaViaDev::Impl {
  std::string settingsFile;
  std::mutex lock;
  std::vector<std::unique_ptr<Slot>> slots;
  long nextNumber = 1;

  // Gives the slot's raw pointer, or null for an unknown number. The lock is held only while
  // searching.
  Slot* Find(long number) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& slot : slots) {
      if (slot->number == number) return slot.get();
    }
    return nullptr;
  }

  // The slot is moved out under the lock and closed after the lock is released. The Slot and its
  // link are destroyed when gone leaves scope.
  void Remove(long number) {
    std::unique_ptr<Slot> gone;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (auto it = slots.begin(); it != slots.end(); ++it) {
        if ((*it)->number == number) {
          gone = std::move(*it);
          slots.erase(it);
          break;
        }
      }
    }
    if (gone) gone->link->Close();
  }

  // Marks the slot busy for one call; gives null when the link is unknown, not open or already busy.
  Slot* Enter(long number, bool mustBeOpen) {
    Slot* slot = Find(number);
    // A second call on a link whose call is still under way is refused here rather than nested.
    // This is what a caller re-entering from a progress message gets.
    if (slot == nullptr || slot->busy || (mustBeOpen && !slot->link->isOpen())) return nullptr;
    slot->busy = true;
    return slot;
  }

  // busy is cleared first. A disconnect that came during the call removes the slot only now, so
  // the link outlives the call that was using it.
  void Leave(Slot* slot) {
    slot->busy = false;
    if (slot->closeRequested) Remove(slot->number);
  }

  // Marks a slot busy for the life of one call, whatever way the call ends.
  class Busy {
   public:
    // Constructed even when Enter gave null; a null slot makes the destructor do nothing. This
    // lets callers build it before checking the result.
    Busy(Impl& impl, Slot* slot) : impl_(impl), slot_(slot) {}
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    ~Busy() {
      if (slot_ != nullptr) impl_.Leave(slot_);
    }

   private:
    Impl& impl_;
    Slot* slot_;
  };

  // The settings are loaded before the lock is taken. At 16 slots the first slot that is neither
  // busy nor open is erased; it is the oldest such, since new slots are appended. When every slot
  // is busy or open, the new slot is dropped and 0 is returned.
  long HandOutLink() {
    // The settings are taken now: a link keeps them even if the operator changes them later.
    auto slot = std::make_unique<Slot>();
    slot->link = std::make_unique<qorva::Link>(qorva::LoadLinkSettings(settingsFile.c_str()));
    std::lock_guard<std::mutex> guard(lock);
    if (slots.size() >= kMaxLinks) {
      auto it = slots.begin();
      while (it != slots.end() && ((*it)->busy || (*it)->link->isOpen())) ++it;
      if (it == slots.end()) return 0;
      slots.erase(it);
    }
    slot->number = nextNumber;
    // Keeps numbers positive: after 2147483647 the next number handed out is 1.
    nextNumber = nextNumber >= 0x7FFFFFFF ? 1 : nextNumber + 1;
    slots.push_back(std::move(slot));
    return slots.back()->number;
  }
};

// Nothing thrown inside (no memory, no thread) may cross into the caller: the call fails instead.
CQorvaViaDev::CQorvaViaDev(const char* settingsFile) : impl_(new Impl) {
  // Copying the name can throw, for instance on lack of memory; the file name is then left empty.
  try {
    impl_->settingsFile = settingsFile != nullptr ? settingsFile : "";
  } catch (const std::exception&) {
    impl_->settingsFile.clear();
  }
}

// Closes every remaining link before Impl, and with it the slots, is deleted.
CQorvaViaDev::~CQorvaViaDev() {
  for (auto& slot : impl_->slots) slot->link->Close();
  delete impl_;
}

// mode 1 shows the settings dialog and passes on its 1, 2 or 0. mode 0 hands out a new link
// number, or 0 when every slot is taken. Any other mode, or an exception, gives 0. The pointer
// arguments are not used.
long CQorvaViaDev::Qorva_ShowComPropertyDlgWindow(int mode, long*, long*, long*, char*, long*, long*, long*, long*) {
  try {
    if (mode == 1) return qorva::ShowSettingsDialog(impl_->settingsFile.c_str());
    if (mode == 0) return impl_->HandOutLink();
  } catch (const std::exception&) {
  }
  return 0;
}

// mustBeOpen is false because this is the call that opens the link. Open reports its reason into
// lastError.
long CQorvaViaDev::Qorva_OpenCommPort(long link) {
  Slot* slot = impl_->Enter(link, false);
  Impl::Busy busy(*impl_, slot);
  if (slot == nullptr) return 0;
  try {
    return slot->link->Open(slot->lastError);
  } catch (const std::exception&) {
    return 0;
  }
}

// status is cleared before anything can fail, so every early return leaves it 0. value is only
// read, as the third number sent with the command.
long CQorvaViaDev::Qv_SendCommandToQorva(long link, long command, unsigned long parameter, unsigned short* status,
                                         unsigned long* value, unsigned long timeoutMs) {
  if (status != nullptr) *status = 0;
  Slot* slot = impl_->Enter(link, true);
  Impl::Busy busy(*impl_, slot);
  if (slot == nullptr) return 0;
  try {
    std::uint16_t result = 0;
    long ok = slot->link->Command(static_cast<std::uint32_t>(command), static_cast<std::uint32_t>(parameter),
                                  value != nullptr ? static_cast<std::uint32_t>(*value) : 0u,
                                  static_cast<std::uint32_t>(timeoutMs), result, slot->lastError);
    if (status != nullptr) *status = result;
    return ok;
  } catch (const std::exception&) {
    return 0;
  }
}

long CQorvaViaDev::Qv_WriteDataToQorva(long link, long dataType, void* block, unsigned long length, unsigned long,
                                       unsigned short* status, unsigned long*, unsigned long timeoutMs, HWND window) {
  if (status != nullptr) *status = 0;
  // Bad arguments fail before the link is touched: another data type, a block over
  // kMaxBlockLength, or a null block with a nonzero length. A null block with length 0 passes.
  if (dataType != qorva::kPayloadDataType || length > qorva::kMaxBlockLength || (block == nullptr && length > 0)) {
    return 0;
  }
  Slot* slot = impl_->Enter(link, true);
  Impl::Busy busy(*impl_, slot);
  if (slot == nullptr) return 0;
  try {
    // The progress callback captures the window handle by value. Each report goes through
    // DeliverProgress and may run the caller's code, which is why the slot stays busy for the
    // whole write.
    long ok = slot->link->WriteBlock(static_cast<const std::uint8_t*>(block), static_cast<std::uint32_t>(length),
                                     static_cast<std::uint8_t>(dataType), static_cast<std::uint32_t>(timeoutMs),
                                     [window](int percent) { qorva::DeliverProgress(window, percent); },
                                     slot->lastError);
    if (status != nullptr) *status = ok ? 1 : 0;
    return ok;
  } catch (const std::exception&) {
    return 0;
  }
}

// Does not use Enter. When a call is running on the link, the close is deferred to Leave and Abort
// is called so that call returns soon. Otherwise the link is removed and closed at once. 0 and
// unknown numbers are ignored.
void CQorvaViaDev::Qv_DisConnect(long link) {
  if (link == 0) return;
  Slot* slot = impl_->Find(link);
  if (slot == nullptr) return;
  if (slot->busy) {
    slot->closeRequested = true;
    slot->link->Abort();
    return;
  }
  impl_->Remove(link);
}

// Gives 1 with the id copied, and 3 when the terminal name has no marker or nothing after it. It
// gives 0 for everything else, including a buffer too small. buf is emptied before any later
// failure.
long CQorvaViaDev::Qv_GetTerminalId(long link, char* buf, unsigned long size) {
  if (buf == nullptr || size == 0) return 0;
  buf[0] = '\0';
  Slot* slot = impl_->Enter(link, true);
  Impl::Busy busy(*impl_, slot);
  if (slot == nullptr) return 0;
  try {
    std::string name;
    if (!slot->link->TerminalName(name)) return 0;
    const std::size_t at = name.find(qorva::kTerminalIdMarker);
    if (at == std::string::npos) return 3;
    const std::string id = name.substr(at + sizeof qorva::kTerminalIdMarker - 1);
    if (id.empty()) return 3;
    // The id needs room for its terminating zero. Example: the id "T42" needs size 4; with size 3
    // this gives 0 and buf stays "".
    if (id.size() + 1 > size) return 0;
    id.copy(buf, id.size());
    buf[id.size()] = '\0';
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

// *out is reset first, so it reads as empty on any failure. Gives 3 when the terminal answers the
// query with kResultUnknownCommand, 0 on any other failure or a malformed answer, and 1 with *out
// filled.
long CQorvaViaDev::Qv_QueryTerminalContent(long link, QvTerminalContent* out, unsigned long timeoutMs) {
  if (out == nullptr) return 0;
  *out = QvTerminalContent();
  Slot* slot = impl_->Enter(link, true);
  Impl::Busy busy(*impl_, slot);
  if (slot == nullptr) return 0;
  try {
    std::uint16_t result = 0;
    if (!slot->link->Command(qorva::kQueryContentCommand, 0, 0, static_cast<std::uint32_t>(timeoutMs), result,
                             slot->lastError)) {
      return result == qorva::kResultUnknownCommand ? 3 : 0;
    }
    qorva::ContentAnswer answer;
    // The answer bytes are taken from the link after Command returns, while the slot is still
    // busy.
    const std::vector<std::uint8_t>& bytes = slot->link->lastAnswer();
    if (!qorva::DecodeContentAnswer(bytes.data(), bytes.size(), answer)) {
      slot->lastError = "the terminal's content answer is malformed";
      return 0;
    }
    out->lastCommittedUpdate = answer.lastCommittedUpdate;
    out->payloadCount = static_cast<long>(answer.payloads.size());
    for (std::size_t i = 0; i < answer.payloads.size(); ++i) {
      out->payloads[i].blockCommand = static_cast<long>(answer.payloads[i].blockCommand);
      out->payloads[i].held = answer.payloads[i].held ? 1 : 0;
      out->payloads[i].length = answer.payloads[i].length;
      out->payloads[i].crc32 = answer.payloads[i].crc;
    }
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

// Passes on Link::CallWaits, narrowed to unsigned long.
unsigned long QorvaGetCallWaits() { return static_cast<unsigned long>(qorva::Link::CallWaits()); }
