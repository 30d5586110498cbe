// byte_buffer.h: an owned payload buffer whose allocation can fail without throwing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace pictavo {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept { *this = static_cast<ByteBuffer&&>(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  ~ByteBuffer() { Release(); }

  // Gives a buffer of size bytes, every one 0xFF; an empty buffer (ok() false) when memory runs out.
  // A size of 0 gives an allocated, empty buffer, so ok() tells "none" from "empty".
  static ByteBuffer FilledWithFF(std::size_t size) {
    ByteBuffer buffer;
    buffer.data_ = new (std::nothrow) std::uint8_t[size == 0 ? 1 : size];
    if (buffer.data_ != nullptr) {
      buffer.size_ = size;
      std::memset(buffer.data_, 0xFF, size == 0 ? 1 : size);
    }
    return buffer;
  }

  bool ok() const { return data_ != nullptr; }
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Lowers size() to size when that is smaller; the memory stays allocated until Release.
  void Shrink(std::size_t size) {
    if (size < size_) size_ = size;
  }

  void Release() {
    delete[] data_;
    data_ = nullptr;
    size_ = 0;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace pictavo
