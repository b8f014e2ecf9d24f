// Answers InVolList for one list text without rescanning it per name.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class VolListIndex {
 public:
  // The text must outlive the index.
  explicit VolListIndex(std::string_view list_text);

  // Same answer as modUtils::InVolList(name, list_text), for any name.
  bool Contains(std::string_view bitmap_name) const;

 private:
  // The comma-free run that starts at `start`.
  std::string_view RunAt(uint32_t start) const;

  std::string_view text_;
  // An open-addressing table of every comma-free run that stands between
  // ",," and ",,", each held as its start in the text plus one (0: empty
  // slot), so a list of millions of names costs a few bytes a name.
  std::vector<uint32_t> slots_;
  uint64_t mask_ = 0;
  // Texts too long for 32-bit positions are searched directly.
  bool searched_directly_ = false;
};
