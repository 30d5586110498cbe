// message_callback.h: "show this text to the operator", passed down from a handler to the core.
#pragma once
#include <type_traits>

namespace pictavo {

// A non-owning reference to any callable taking const char*; valid for the call it is passed to. An
// empty one shows nothing. Copying it allocates nothing, so it cannot fail.
class MessageCallback {
 public:
  MessageCallback() = default;

  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, MessageCallback>>>
  MessageCallback(F&& show)  // NOLINT: converting on purpose, so a lambda can be passed as it is
      : context_(const_cast<void*>(static_cast<const void*>(&show))),
        call_([](void* context, const char* text) {
          (*static_cast<std::remove_reference_t<F>*>(context))(text);
        }) {}

  void operator()(const char* text) const {
    if (call_ != nullptr) call_(context_, text);
  }

 private:
  void* context_ = nullptr;
  void (*call_)(void*, const char*) = nullptr;
};

}  // namespace pictavo
