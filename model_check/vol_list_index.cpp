#include "model_check/vol_list_index.h"

#include <cstring>
#include <limits>

#include "model_check/mod_utils.h"

namespace {

// FNV-1a, then mixed so the low bits used for the slot are spread.
uint64_t HashName(std::string_view name) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  hash ^= hash >> 29;
  hash *= 0xbf58476d1ce4e5b9ULL;
  return hash ^ (hash >> 32);
}

// Calls `visit` with the start of every comma-free name N such that
// ",," N ",," occurs: the whole comma-free run right after some ",," that is
// followed by ",,".
template <typename Visit>
void ForEachListedRun(std::string_view text, Visit visit) {
  const size_t n = text.size();
  size_t i = 0;
  while (i + 1 < n) {
    const void* comma = std::memchr(text.data() + i, ',', n - i);
    if (comma == nullptr) break;
    i = static_cast<size_t>(static_cast<const char*>(comma) - text.data());
    if (i + 1 >= n || text[i + 1] != ',') {
      ++i;
      continue;
    }
    const size_t start = i + 2;
    const void* next = start < n ? std::memchr(text.data() + start, ',', n - start) : nullptr;
    const size_t end = next == nullptr ? n : static_cast<size_t>(static_cast<const char*>(next) - text.data());
    if (end > start && end + 1 < n && text[end + 1] == ',') visit(start, end);
    // The next ",," may begin inside this one (",,,") or at the run's end.
    i = end > start ? end : i + 1;
  }
}

}  // namespace

VolListIndex::VolListIndex(std::string_view list_text) : text_(list_text) {
  if (text_.size() >= std::numeric_limits<uint32_t>::max()) {
    searched_directly_ = true;
    return;
  }
  size_t count = 0;
  ForEachListedRun(text_, [&count](size_t, size_t) { ++count; });
  size_t capacity = 16;
  while (capacity < count * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  mask_ = capacity - 1;
  ForEachListedRun(text_, [this](size_t start, size_t end) {
    const std::string_view run = text_.substr(start, end - start);
    for (uint64_t slot = HashName(run) & mask_;; slot = (slot + 1) & mask_) {
      if (slots_[slot] == 0) {
        slots_[slot] = static_cast<uint32_t>(start + 1);
        return;
      }
      if (RunAt(slots_[slot] - 1) == run) return;  // listed more than once
    }
  });
}

std::string_view VolListIndex::RunAt(uint32_t start) const {
  const size_t end = text_.find(',', start);
  return text_.substr(start, (end == std::string_view::npos ? text_.size() : end) - start);
}

bool VolListIndex::Contains(std::string_view bitmap_name) const {
  if (searched_directly_ || bitmap_name.empty() || bitmap_name.find(',') != std::string_view::npos) {
    return modUtils::InVolList(bitmap_name, text_);
  }
  for (uint64_t slot = HashName(bitmap_name) & mask_; slots_[slot] != 0; slot = (slot + 1) & mask_) {
    if (RunAt(slots_[slot] - 1) == bitmap_name) return true;
  }
  return false;
}
