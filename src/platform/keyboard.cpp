/*
 * A first-in, first-out key queue whose methods each hold one mutex for their whole body, so
 * threads can push and pop at once.
 */
#include "platform/keyboard.h"

namespace zv {

bool Keyboard::push(Key key) {
  std::lock_guard lock(mutex_);
  if (queue_.size() >= kCapacity) return false;
  queue_.push_back(key);
  return true;
}

std::optional<Key> Keyboard::peek() const {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  return queue_.front();
}

std::optional<Key> Keyboard::pop() {
  std::lock_guard lock(mutex_);
  // Checked again here because a clear from another thread can come between a caller's peek and
  // this pop.
  if (queue_.empty()) return std::nullopt;
  Key k = queue_.front();
  queue_.pop_front();
  return k;
}

void Keyboard::clear() {
  std::lock_guard lock(mutex_);
  queue_.clear();
}

std::size_t Keyboard::size() const {
  std::lock_guard lock(mutex_);
  // Already out of date if another thread pushes after the unlock.
  return queue_.size();
}

}  // namespace zv
