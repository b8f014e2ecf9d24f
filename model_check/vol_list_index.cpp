#include "vol_list_index.h"

#include "mod_utils.h"

VolListIndex::VolListIndex(std::string_view list_text) : text_(list_text) {
  // A comma-free name N is listed exactly when ",," N ",," occurs, that is
  // when N is the whole comma-free run that starts right after some ",," and
  // is followed by ",,". Collect every such run once.
  const size_t n = text_.size();
  size_t i = 0;
  while (i + 1 < n) {
    if (text_[i] != ',' || text_[i + 1] != ',') {
      ++i;
      continue;
    }
    const size_t start = i + 2;
    size_t end = start;
    while (end < n && text_[end] != ',') ++end;
    if (end > start && end + 1 < n && text_[end + 1] == ',') names_.insert(text_.substr(start, end - start));
    // The next ",," may begin inside this one (",,,") or at the run's end.
    i = end > start ? end : i + 1;
  }
}

bool VolListIndex::Contains(std::string_view bitmap_name) const {
  if (bitmap_name.empty() || bitmap_name.find(',') != std::string_view::npos) {
    return modUtils::InVolList(bitmap_name, text_);
  }
  return names_.contains(bitmap_name);
}
