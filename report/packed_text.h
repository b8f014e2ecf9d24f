// Numbers and texts packed one after another into a string, for what keeps
// a report's lines in little room: numbers seven bits a byte, low first;
// texts as their length, then their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline void PutNumber(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

inline void PutText(std::string& out, std::string_view text) {
  PutNumber(out, text.size());
  out += text;
}

// Reads back what PutNumber and PutText packed, in order.
class Unpacker {
 public:
  explicit Unpacker(std::string_view packed) : packed_(packed) {}
  bool AtEnd() const { return at_ >= packed_.size(); }
  uint8_t Byte() { return static_cast<uint8_t>(packed_[at_++]); }
  char Kind() { return packed_[at_++]; }
  uint64_t Number() {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t byte = Byte();
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
  }
  std::string_view Text() {
    const size_t size = Number();
    const std::string_view text = packed_.substr(at_, size);
    at_ += size;
    return text;
  }
  size_t Consumed() const { return at_; }

 private:
  std::string_view packed_;
  size_t at_ = 0;
};
