// Fixed-capacity texts: the system's length-prefixed strings.
//
// Every text field of a record, file format or table holds at most a
// declared number of characters (one length byte, so never more than 255).
// Storing a longer value cuts it to the capacity without complaint; that is
// the behaviour the stored files and the log rely on, so it lives here once
// instead of as ad-hoc substr() calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quil {

template <std::size_t Capacity>
class Text {
  static_assert(Capacity >= 1 && Capacity <= 255, "a text holds 1 to 255 characters");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  Text() = default;
  Text(std::string_view value) { Assign(value); }  // NOLINT: cutting is the point
  Text(const char* value) { Assign(value); }       // NOLINT
  Text(const std::string& value) { Assign(value); }  // NOLINT

  Text& operator=(std::string_view value) { Assign(value); return *this; }
  Text& operator=(const char* value) { Assign(value); return *this; }
  Text& operator=(const std::string& value) { Assign(value); return *this; }

  void Assign(std::string_view value) {
    length_ = static_cast<std::uint8_t>(value.size() < Capacity ? value.size() : Capacity);
    if (length_ != 0) std::memcpy(chars_, value.data(), length_);
  }
  void Append(std::string_view more) {
    std::string joined(View());
    joined.append(more);
    Assign(joined);
  }
  void Clear() { length_ = 0; }

  std::string_view View() const { return std::string_view(chars_, length_); }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT

  std::size_t Size() const { return length_; }
  bool Empty() const { return length_ == 0; }
  char operator[](std::size_t i) const { return chars_[i]; }

  friend bool operator==(const Text& a, const Text& b) { return a.View() == b.View(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.View() == b; }

 private:
  std::uint8_t length_ = 0;
  char chars_[Capacity] = {};
};

// Cuts a text to a capacity, for the places that hold plain strings.
inline std::string Cut(std::string_view value, std::size_t capacity) {
  return std::string(value.substr(0, capacity));
}

}  // namespace quil
