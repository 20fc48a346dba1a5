#pragma once
// A fixed number of elements that start as zero, taken from the system's
// zeroed pages: a large buffer costs memory (and page faults) only where it
// is written, as the emulated PC's memories and the sound rings mostly are
// not. For trivial types only.
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace zv {

template <class T>
class ZeroedBuffer {
  static_assert(std::is_trivial_v<T>);

 public:
  ZeroedBuffer() = default;
  explicit ZeroedBuffer(std::size_t count) : data_(allocate(count)), size_(count) {}

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  operator std::span<T>() { return {data(), size_}; }
  operator std::span<const T>() const { return {data(), size_}; }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  static T* allocate(std::size_t count) {
    if (count == 0) return nullptr;
    void* p = std::calloc(count, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }

  std::unique_ptr<T[], Free> data_;
  std::size_t size_ = 0;
};

}  // namespace zv
