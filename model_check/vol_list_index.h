// Answers InVolList for one list text without rescanning it per name.
#pragma once

#include <string_view>
#include <unordered_set>

class VolListIndex {
 public:
  // The text must outlive the index.
  explicit VolListIndex(std::string_view list_text);

  // Same answer as modUtils::InVolList(name, list_text), for any name.
  bool Contains(std::string_view bitmap_name) const;

 private:
  std::string_view text_;
  // Every comma-free run that stands between ",," and ",,".
  std::unordered_set<std::string_view> names_;
};
