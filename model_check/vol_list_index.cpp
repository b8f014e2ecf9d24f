#include "model_check/vol_list_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "model_check/fnv_hash.h"
#include "model_check/list_segments.h"
#include "model_check/mod_utils.h"

namespace {

// Names of several segments kept with their answers, counted in name bytes
// plus kAnswerOverhead each; the store is emptied when it would grow past.
constexpr size_t kAnswerBytes = size_t{1} << 20;
constexpr size_t kAnswerOverhead = 64;

// A name that is one segment: not empty, no ",,", no comma at either end.
bool OneSegment(std::string_view name) {
  if (name.empty()) return false;
  if (std::memchr(name.data(), ',', name.size()) == nullptr) return true;
  return name.front() != ',' && name.back() != ',' && name.find(",,") == std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Suffix sorting by induction (SA-IS): linear time, whatever the repeats.

constexpr uint32_t kUnset = std::numeric_limits<uint32_t>::max();

// Places the suffixes `seeds` at the ends of their buckets, keeping their
// order within a bucket, then induces from them the order of the suffixes of
// type L (left to right) and of type S (right to left).
void InduceSuffixes(const std::vector<uint32_t>& s, uint32_t alphabet, const std::vector<bool>& is_s,
                    const std::vector<uint32_t>& seeds, std::vector<uint32_t>& sa) {
  const size_t n = s.size();
  std::vector<uint32_t> bucket_end(alphabet, 0);
  for (const uint32_t c : s) ++bucket_end[c];
  for (uint32_t c = 1; c < alphabet; ++c) bucket_end[c] += bucket_end[c - 1];

  std::fill(sa.begin(), sa.end(), kUnset);
  std::vector<uint32_t> next = bucket_end;
  for (size_t i = seeds.size(); i-- > 0;) sa[--next[s[seeds[i]]]] = seeds[i];

  next[0] = 0;
  for (uint32_t c = 1; c < alphabet; ++c) next[c] = bucket_end[c - 1];
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = sa[i];
    if (p != kUnset && p > 0 && !is_s[p - 1]) sa[next[s[p - 1]]++] = p - 1;
  }

  next = bucket_end;
  for (size_t i = n; i-- > 0;) {
    const uint32_t p = sa[i];
    if (p != kUnset && p > 0 && is_s[p - 1]) sa[--next[s[p - 1]]] = p - 1;
  }
}

// The suffix array of `s`, whose symbols are below `alphabet` and whose last
// symbol, 0, occurs nowhere else.
std::vector<uint32_t> SuffixArray(const std::vector<uint32_t>& s, uint32_t alphabet) {
  const size_t n = s.size();
  std::vector<uint32_t> sa(n, 0);
  if (n == 1) return sa;

  // 1. Types: S when the suffix is smaller than the next one. A suffix of
  //    type S right after one of type L is leftmost-S (LMS).
  std::vector<bool> is_s(n, false);
  is_s[n - 1] = true;
  for (size_t i = n - 1; i-- > 0;) is_s[i] = s[i] < s[i + 1] || (s[i] == s[i + 1] && is_s[i + 1]);
  const auto is_lms = [&is_s](size_t i) { return i > 0 && is_s[i] && !is_s[i - 1]; };
  std::vector<uint32_t> lms;
  for (size_t i = 1; i < n; ++i) {
    if (is_lms(i)) lms.push_back(static_cast<uint32_t>(i));
  }

  // 2. Sort the LMS substrings (from one LMS position to the next) by
  //    inducing from the LMS positions in any order.
  InduceSuffixes(s, alphabet, is_s, lms, sa);

  // 3. Name each LMS substring by its rank, equal substrings alike. The last
  //    symbol's substring is itself alone and comes first.
  const auto same_substring = [&](uint32_t a, uint32_t b) {
    if (a == n - 1 || b == n - 1) return false;
    for (size_t k = 0;; ++k) {
      if (s[a + k] != s[b + k] || is_s[a + k] != is_s[b + k]) return false;
      if (k > 0 && (is_lms(a + k) || is_lms(b + k))) return is_lms(a + k) && is_lms(b + k);
    }
  };
  std::vector<uint32_t> names(lms.size());
  uint32_t name_count = 0;
  uint32_t previous = kUnset;
  for (const uint32_t p : sa) {
    if (!is_lms(p)) continue;
    if (previous == kUnset || !same_substring(previous, p)) ++name_count;
    previous = p;
    names[static_cast<size_t>(std::lower_bound(lms.begin(), lms.end(), p) - lms.begin())] = name_count - 1;
  }

  // 4. The order of the LMS suffixes: from their names when all differ, else
  //    from the suffix array of the names in text order.
  std::vector<uint32_t> sorted_lms(lms.size());
  if (name_count < lms.size()) {
    sa = {};  // not needed until step 5; the recursion reuses the memory
    const std::vector<uint32_t> order = SuffixArray(names, name_count);
    for (size_t i = 0; i < order.size(); ++i) sorted_lms[i] = lms[order[i]];
    sa.assign(n, 0);
  } else {
    for (size_t i = 0; i < lms.size(); ++i) sorted_lms[names[i]] = lms[i];
  }
  names = {};
  lms = {};

  // 5. Induce every suffix from the sorted LMS suffixes.
  InduceSuffixes(s, alphabet, is_s, sorted_lms, sa);
  return sa;
}

}  // namespace

// ---------------------------------------------------------------------------

// The text as a string of symbols, one a segment, with its suffix array, for
// names whose every segment is repeated. A repeated segment is the symbol of
// its slot and the extra commas after it (beyond the two of the mark); a row
// of segments that stand in the text once is one separator, which no name
// holds, keeping the extra commas after the last of them. Symbols are
// numbered in the order of those (slot, extra commas) keys, so "this segment
// followed by at least k extra commas" is a range of symbols and the
// suffixes that match a name are a range of the suffix array; a block table
// of the extra commas before each suffix answers whether one in that range
// has enough before it.
class VolListIndex::RepeatIndex {
 public:
  explicit RepeatIndex(const VolListIndex& index);

  // Whether the pieces stand in the text one after the other, each followed
  // by exactly its extra commas but the last (at least its extra commas),
  // and the first preceded by at least `extra_commas_before`.
  bool Contains(const std::vector<Piece>& pieces, uint64_t extra_commas_before) const;

  size_t HeldBytes() const;

 private:
  static constexpr uint64_t kSeparatorSlot = 0xFFFFFFFF;
  static constexpr size_t kLeadBlock = 128;

  static uint64_t Key(uint64_t slot, uint64_t extra_commas) { return slot << 32 | extra_commas; }
  // The symbol of `key`; 0 when the text has none.
  uint32_t SymbolOf(uint64_t key) const;
  // The extra commas before the suffix suffixes_[j].
  uint32_t LeadAt(size_t j) const;
  bool AnyLeadAtLeast(size_t from, size_t to, uint64_t lead) const;

  std::vector<uint64_t> keys_;          // symbol i + 1 has key keys_[i]; 0 ends the text
  std::vector<uint32_t> text_symbols_;  // the text's segments as symbols, then 0
  std::vector<uint32_t> suffixes_;      // the suffixes that start with a repeated segment, sorted
  // lead_max_[l][b]: the most extra commas before any suffix in blocks
  // b .. b + 2^l - 1 of suffixes_, kLeadBlock suffixes a block.
  std::vector<std::vector<uint32_t>> lead_max_;
};

VolListIndex::RepeatIndex::RepeatIndex(const VolListIndex& index) {
  const std::string_view text = index.text_;
  // Calls emit(key, replaces_last) for each symbol in text order; a
  // separator that follows a separator replaces it.
  const auto for_each_key = [&](auto emit) {
    bool first = true;
    bool after_separator = false;
    ForEachListSegment(text, [&](size_t start, size_t end, size_t before, size_t after) {
      if (first && before > 2) {
        emit(Key(kSeparatorSlot, before - 2), false);
        after_separator = true;
      }
      first = false;
      const uint64_t slot = index.FindSegment(std::string_view(text.data() + start, end - start));
      if (index.Repeated(slot)) {
        emit(Key(slot, after - 2), false);
        after_separator = false;
      } else {
        emit(Key(kSeparatorSlot, after - 2), after_separator);
        after_separator = true;
      }
    });
  };

  // 1. The distinct keys, gathered in a buffer that is sorted and thinned
  //    whenever it has doubled, so that few distinct keys stay few.
  size_t symbol_count = 0;
  size_t thinned = 0;
  for_each_key([&](uint64_t key, bool replaces_last) {
    if (!replaces_last) ++symbol_count;
    keys_.push_back(key);
    if (keys_.size() >= 2 * thinned + 1024) {
      std::sort(keys_.begin(), keys_.end());
      keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
      thinned = keys_.size();
    }
  });
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  keys_.shrink_to_fit();

  // 2. The text as symbols.
  text_symbols_.reserve(symbol_count + 1);
  for_each_key([&](uint64_t key, bool replaces_last) {
    if (replaces_last) {
      text_symbols_.back() = SymbolOf(key);
    } else {
      text_symbols_.push_back(SymbolOf(key));
    }
  });
  text_symbols_.push_back(0);

  // 3. The suffix array, less the suffixes no name can start: those at a
  //    separator and the end.
  suffixes_ = SuffixArray(text_symbols_, static_cast<uint32_t>(keys_.size() + 1));
  const auto first_separator =
      static_cast<uint32_t>(std::lower_bound(keys_.begin(), keys_.end(), Key(kSeparatorSlot, 0)) - keys_.begin() + 1);
  std::erase_if(suffixes_, [&](uint32_t p) { return text_symbols_[p] == 0 || text_symbols_[p] >= first_separator; });
  suffixes_.shrink_to_fit();

  // 4. The block table of extra commas before each suffix.
  const size_t blocks = (suffixes_.size() + kLeadBlock - 1) / kLeadBlock;
  lead_max_.emplace_back(blocks, 0);
  for (size_t j = 0; j < suffixes_.size(); ++j) {
    uint32_t& most = lead_max_[0][j / kLeadBlock];
    most = std::max(most, LeadAt(j));
  }
  for (size_t width = 1; 2 * width <= blocks; width *= 2) {
    const std::vector<uint32_t>& below = lead_max_.back();
    std::vector<uint32_t> level(blocks - 2 * width + 1);
    for (size_t b = 0; b < level.size(); ++b) level[b] = std::max(below[b], below[b + width]);
    lead_max_.push_back(std::move(level));
  }
}

uint32_t VolListIndex::RepeatIndex::SymbolOf(uint64_t key) const {
  const auto found = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (found == keys_.end() || *found != key) return 0;
  return static_cast<uint32_t>(found - keys_.begin() + 1);
}

uint32_t VolListIndex::RepeatIndex::LeadAt(size_t j) const {
  const uint32_t p = suffixes_[j];
  return p == 0 ? 0 : static_cast<uint32_t>(keys_[text_symbols_[p - 1] - 1]);
}

bool VolListIndex::RepeatIndex::AnyLeadAtLeast(size_t from, size_t to, uint64_t lead) const {
  size_t j = from;
  for (; j < to && j % kLeadBlock != 0; ++j) {
    if (LeadAt(j) >= lead) return true;
  }
  const size_t first_block = j / kLeadBlock;
  const size_t end_block = to / kLeadBlock;
  if (first_block < end_block) {
    const auto level = static_cast<size_t>(std::bit_width(end_block - first_block) - 1);
    const std::vector<uint32_t>& maxima = lead_max_[level];
    if (std::max(maxima[first_block], maxima[end_block - (size_t{1} << level)]) >= lead) return true;
    j = end_block * kLeadBlock;
  }
  for (; j < to; ++j) {
    if (LeadAt(j) >= lead) return true;
  }
  return false;
}

bool VolListIndex::RepeatIndex::Contains(const std::vector<Piece>& pieces, uint64_t extra_commas_before) const {
  // All pieces but the last give one symbol each; the last, a range of
  // symbols: its slot with any number of extra commas from its own on.
  std::vector<uint32_t> exact;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    const uint32_t symbol = SymbolOf(Key(pieces[i].slot, pieces[i].extra_commas_after));
    if (symbol == 0) return false;
    exact.push_back(symbol);
  }
  const Piece& last = pieces.back();
  const auto low = std::lower_bound(keys_.begin(), keys_.end(), Key(last.slot, last.extra_commas_after));
  const auto high = std::upper_bound(keys_.begin(), keys_.end(), Key(last.slot, 0xFFFFFFFF));
  if (low >= high) return false;
  const auto last_low = static_cast<uint32_t>(low - keys_.begin() + 1);
  const auto last_high = static_cast<uint32_t>(high - keys_.begin());

  // The suffix at p against the name: below, within or above its range. The
  // final 0 differs from every symbol of a name, so p + i stays in the text.
  const auto order = [&](uint32_t p) {
    for (size_t i = 0; i < exact.size(); ++i) {
      const uint32_t symbol = text_symbols_[p + i];
      if (symbol != exact[i]) return symbol < exact[i] ? -1 : 1;
    }
    const uint32_t symbol = text_symbols_[p + exact.size()];
    return symbol < last_low ? -1 : symbol > last_high ? 1 : 0;
  };
  const auto from = std::partition_point(suffixes_.begin(), suffixes_.end(), [&](uint32_t p) { return order(p) < 0; });
  const auto to = std::partition_point(from, suffixes_.end(), [&](uint32_t p) { return order(p) == 0; });
  if (from == to) return false;
  return extra_commas_before == 0 || AnyLeadAtLeast(static_cast<size_t>(from - suffixes_.begin()),
                                                    static_cast<size_t>(to - suffixes_.begin()), extra_commas_before);
}

size_t VolListIndex::RepeatIndex::HeldBytes() const {
  size_t bytes = keys_.capacity() * sizeof(uint64_t) + (text_symbols_.capacity() + suffixes_.capacity()) * 4;
  for (const std::vector<uint32_t>& level : lead_max_) bytes += level.capacity() * 4;
  return bytes;
}

// ---------------------------------------------------------------------------

VolListIndex::VolListIndex(std::string_view list_text) : text_(list_text) {
  if (text_.size() >= std::numeric_limits<uint32_t>::max()) {
    searched_directly_ = true;
    return;
  }
  size_t count = 0;
  longest_comma_run_ = ForEachListSegment(text_, [&count](size_t, size_t, size_t, size_t) { ++count; });
  size_t capacity = 16;
  while (capacity < count * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  repeated_.assign((capacity + 63) / 64, 0);
  mask_ = capacity - 1;
  ForEachListSegment(text_, [this](size_t start, size_t end, size_t, size_t) {
    const std::string_view segment(text_.data() + start, end - start);
    for (uint64_t slot = FnvHash(segment) & mask_;; slot = (slot + 1) & mask_) {
      if (slots_[slot] == 0) {
        slots_[slot] = static_cast<uint32_t>(start + 1);
        return;
      }
      if (SegmentAt(slots_[slot] - 1, segment)) {
        repeated_[slot / 64] |= uint64_t{1} << (slot % 64);
        return;
      }
    }
  });
}

VolListIndex::~VolListIndex() = default;

uint64_t VolListIndex::FindSegment(std::string_view segment) const {
  for (uint64_t slot = FnvHash(segment) & mask_; slots_[slot] != 0; slot = (slot + 1) & mask_) {
    if (SegmentAt(slots_[slot] - 1, segment)) return slot;
  }
  return kNoSlot;
}

// A segment has no ",," inside and no comma at either end, so the one at
// `start` is `segment` exactly when the text there is `segment` then ",,".
bool VolListIndex::SegmentAt(size_t start, std::string_view segment) const {
  const size_t end = start + segment.size();
  return end + 2 <= text_.size() && std::memcmp(text_.data() + start, segment.data(), segment.size()) == 0 &&
         text_[end] == ',' && text_[end + 1] == ',';
}

bool VolListIndex::Contains(std::string_view bitmap_name) {
  if (searched_directly_) return modUtils::InVolList(bitmap_name, text_);
  if (OneSegment(bitmap_name)) return FindSegment(bitmap_name) != kNoSlot;

  std::string name(bitmap_name);
  if (const auto kept = answers_.find(name); kept != answers_.end()) return kept->second;
  const bool listed = ContainsSegments(bitmap_name);
  const size_t cost = name.size() + kAnswerOverhead;
  if (cost <= kAnswerBytes) {
    if (answer_bytes_ + cost > kAnswerBytes) {
      answers_.clear();
      answer_bytes_ = 0;
    }
    answers_.emplace(std::move(name), listed);
    answer_bytes_ += cost;
  }
  return listed;
}

bool VolListIndex::ContainsSegments(std::string_view bitmap_name) {
  std::string pattern;
  pattern.reserve(bitmap_name.size() + 4);
  pattern.append(",,").append(bitmap_name).append(",,");

  struct Span {
    size_t start;
    size_t end;
    size_t commas_after;
  };
  std::vector<Span> spans;
  size_t commas_before = 0;
  const size_t longest = ForEachListSegment(pattern, [&](size_t start, size_t end, size_t before, size_t after) {
    if (spans.empty()) commas_before = before;
    spans.push_back({start, end, after});
  });
  // Commas only: listed where the text has a run of commas as long.
  if (spans.empty()) return pattern.size() <= longest_comma_run_;
  if (longest > longest_comma_run_) return false;

  std::vector<Piece> pieces;
  pieces.reserve(spans.size());
  for (const Span& span : spans) {
    const uint64_t slot = FindSegment(std::string_view(pattern.data() + span.start, span.end - span.start));
    if (slot == kNoSlot) return false;
    if (!Repeated(slot)) {
      // The segment stands in the text once, so the name can stand only
      // where that places it.
      const size_t at = slots_[slot] - 1;
      return at >= span.start && text_.substr(at - span.start).starts_with(pattern);
    }
    pieces.push_back({slot, span.commas_after - 2});
  }
  // Slots must stay below the separator's (only a text of over 3 GB has more).
  if (slots_.size() > 0xFFFFFFFF) return modUtils::InVolList(bitmap_name, text_);
  if (!repeats_) repeats_ = std::make_unique<RepeatIndex>(*this);
  return repeats_->Contains(pieces, commas_before - 2);
}

size_t VolListIndex::HeldBytes() const {
  size_t bytes = slots_.capacity() * sizeof(uint32_t) + repeated_.capacity() * sizeof(uint64_t) + answer_bytes_;
  if (repeats_) bytes += repeats_->HeldBytes();
  return bytes;
}
