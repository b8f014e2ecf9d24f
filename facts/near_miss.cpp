#include "facts/near_miss.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

unsigned char FoldUp(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

}  // namespace

std::optional<int> FoldedEditDistance(std::string_view a, std::string_view b, int limit) {
  if (limit < 0 || limit > kMaxNearMissEdits) return std::nullopt;
  const size_t n = a.size();
  const size_t m = b.size();
  const size_t k = static_cast<size_t>(limit);
  if ((n > m ? n - m : m - n) > k) return std::nullopt;

  // Only cells within `k` of the diagonal can stay within the limit: row i
  // keeps column j at band position j - i + k. Rows count from 1 as the
  // algorithm does; row 0 and column 0 are the empty prefixes.
  constexpr size_t kWidth = 2 * kMaxNearMissEdits + 3;
  const int over = limit + 1;
  // Three rows, taken in turn: row i - 2, row i - 1 and row i.
  std::array<std::array<int, kWidth>, 3> rows{};
  for (auto& r : rows) r.fill(over);
  for (size_t j = 0; j <= k && j <= m; ++j) rows[0][j + k] = static_cast<int>(j);

  for (size_t i = 1; i <= n; ++i) {
    const auto& before = rows[(i + 1) % 3];
    const auto& last = rows[(i + 2) % 3];
    auto& row = rows[i % 3];
    row.fill(over);
    int best = over;
    const size_t first = i > k ? i - k : 0;
    const size_t end = std::min(m, i + k);
    for (size_t j = first; j <= end; ++j) {
      const size_t d = j + k - i;
      int value = over;
      if (j == 0) {
        value = static_cast<int>(i);
      } else {
        const bool same = Fold(a[i - 1]) == Fold(b[j - 1]);
        value = last[d] + (same ? 0 : 1);                        // (i-1, j-1)
        if (d + 1 < kWidth) value = std::min(value, last[d + 1] + 1);  // (i-1, j)
        if (d > 0) value = std::min(value, row[d - 1] + 1);          // (i, j-1)
        if (i > 1 && j > 1 && Fold(a[i - 1]) == Fold(b[j - 2]) && Fold(a[i - 2]) == Fold(b[j - 1])) {
          value = std::min(value, before[d] + 1);  // (i-2, j-2): a swap
        }
      }
      row[d] = std::min(value, over);
      best = std::min(best, row[d]);
    }
    if (best > limit) return std::nullopt;
  }
  const int distance = rows[n % 3][m + k - n];
  if (distance > limit) return std::nullopt;
  return distance;
}

FoldedPattern::FoldedPattern(std::string_view name) : name_(name), bit_parallel_(!name.empty() && name.size() <= 64) {
  if (!bit_parallel_) return;
  for (size_t i = 0; i < name.size(); ++i) positions_[Fold(name[i])] |= uint64_t{1} << i;
}

std::optional<int> FoldedPattern::DistanceTo(std::string_view text, int limit) const {
  if (!bit_parallel_) return FoldedEditDistance(name_, text, limit);
  if (limit < 0 || limit > kMaxNearMissEdits) return std::nullopt;
  const size_t m = name_.size();
  if ((m > text.size() ? m - text.size() : text.size() - m) > static_cast<size_t>(limit)) return std::nullopt;
  // The last column of the table, kept as vertical differences: VP and VN
  // mark the rows where it grows or shrinks by one going down. D0 marks the
  // cells equal to the one diagonally above; the bits of TR add the swaps.
  uint64_t vp = ~uint64_t{0};
  uint64_t vn = 0;
  uint64_t d0 = 0;
  uint64_t previous_match = 0;
  const uint64_t last_row = uint64_t{1} << (m - 1);
  auto distance = static_cast<int64_t>(m);
  for (const char c : text) {
    const uint64_t match = positions_[Fold(c)];
    const uint64_t swap = (((~d0) & match) << 1) & previous_match;
    d0 = ((((match & vp) + vp) ^ vp) | match | vn) | swap;
    uint64_t hp = vn | ~(d0 | vp);
    uint64_t hn = d0 & vp;
    if ((hp & last_row) != 0) ++distance;
    if ((hn & last_row) != 0) --distance;
    hp = (hp << 1) | 1;
    hn = hn << 1;
    vp = hn | ~(d0 | hp);
    vn = hp & d0;
    previous_match = match;
  }
  if (distance > limit) return std::nullopt;
  return static_cast<int>(distance);
}

// ---------------------------------------------------------------------------

namespace near_miss_detail {

Rows::Rows(std::string_view name, int limit)
    : limit_(limit), width_(2 * static_cast<size_t>(limit) + 1), cells_(width_, limit + 1) {
  folded_.reserve(name.size());
  for (const char c : name) folded_.push_back(static_cast<char>(FoldUp(c)));
  for (size_t j = 0; j <= static_cast<size_t>(limit) && j <= folded_.size(); ++j) {
    cells_[j + static_cast<size_t>(limit)] = static_cast<int>(j);
  }
  least_.push_back(0);
}

int Rows::At(size_t depth, size_t column) const {
  const auto k = static_cast<size_t>(limit_);
  if (column > folded_.size() || column + k < depth || column > depth + k) return limit_ + 1;
  return cells_[depth * width_ + (column + k - depth)];
}

bool Rows::Next(size_t depth, int c) {
  const size_t row = depth + 1;
  const auto k = static_cast<size_t>(limit_);
  const int over = limit_ + 1;
  if (cells_.size() < (row + 1) * width_) cells_.resize((row + 1) * width_, over);
  if (path_.size() <= depth) path_.resize(depth + 1);
  if (least_.size() <= row) least_.resize(row + 1);
  path_[depth] = c;
  int* const cells = cells_.data() + row * width_;
  std::fill_n(cells, width_, over);
  int best = over;
  // Row and column count from 1 here as the algorithm does; 0 is the empty
  // start.
  const size_t first = row > k ? row - k : 0;
  const size_t end = std::min(folded_.size(), row + k);
  for (size_t j = first; j <= end; ++j) {
    int value = static_cast<int>(std::min<size_t>(row, static_cast<size_t>(over)));
    if (j > 0) {
      const auto name_byte = static_cast<unsigned char>(folded_[j - 1]);
      value = At(depth, j - 1) + (name_byte == c ? 0 : 1);  // both bytes
      value = std::min(value, At(depth, j) + 1);            // the trie's byte alone
      value = std::min(value, At(row, j - 1) + 1);          // the name's byte alone
      if (depth > 0 && j > 1 && static_cast<unsigned char>(folded_[j - 2]) == c &&
          static_cast<unsigned char>(folded_[j - 1]) == path_[depth - 1]) {
        value = std::min(value, At(depth - 1, j - 2) + 1);  // a swap
      }
    }
    value = std::min(value, over);
    cells[j + k - row] = value;
    best = std::min(best, value);
  }
  least_[row] = best;
  return best <= limit_;
}

int Rows::Last(size_t depth) const { return At(depth, folded_.size()); }

size_t Rows::NextBytes(size_t depth, std::array<int, kMaxNextBytes>& bytes) const {
  const auto k = static_cast<size_t>(limit_);
  size_t count = 0;
  const size_t first = depth > k ? depth - k : 0;
  // A byte that matches the name's byte j keeps cell j of this row.
  for (size_t j = first; j <= depth + k && j < folded_.size(); ++j) {
    if (At(depth, j) <= limit_) bytes[count++] = static_cast<unsigned char>(folded_[j]);
  }
  // A byte that completes a swap takes cell j - 2 of the row above, plus 1.
  const size_t row = depth + 1;
  for (size_t j = std::max<size_t>(row > k ? row - k : 0, 2); depth > 0 && j <= row + k && j <= folded_.size(); ++j) {
    if (At(depth - 1, j - 2) < limit_ && static_cast<unsigned char>(folded_[j - 1]) == path_[depth - 1]) {
      bytes[count++] = static_cast<unsigned char>(folded_[j - 2]);
    }
  }
  std::sort(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  return static_cast<size_t>(std::unique(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)) -
                             bytes.begin());
}

}  // namespace near_miss_detail

void NearMissIndex::AddText(std::string_view text, uint8_t source) {
  if (texts_.size() <= source) texts_.resize(size_t{source} + 1);
  texts_[source] = text;
}

void NearMissIndex::Reserve(size_t count) {
  names_.reserve(std::min(names_.size() + count, budget_bytes_ / sizeof(uint64_t)));
}

bool NearMissIndex::Add(std::string_view name, uint8_t source) {
  if (source >= texts_.size()) return false;
  const std::string_view text = texts_[source];
  const auto offset = static_cast<size_t>(name.data() - text.data());
  if (name.data() < text.data() || offset > UINT32_MAX || name.size() > 0xFFFFFF) return false;
  const size_t most = budget_bytes_ / sizeof(uint64_t);
  if (names_.size() >= most) {
    full_ = true;
    return false;
  }
  // Grown by doubling, but never past the budget.
  if (names_.size() == names_.capacity()) names_.reserve(std::min(most, std::max<size_t>(16, 2 * names_.size())));
  names_.push_back(Ref(offset, name.size(), source));
  return true;
}

void NearMissIndex::Build() {
  // Sorted a part at a time: a part of many names by one byte, in place
  // (the names of each byte moved to their place by swaps), a part of few
  // by seven bytes at once, held beside each name while it is sorted. A
  // part whose names all end or all go on alike is taken on without a
  // further level, so a list of names sharing a long start costs one pass
  // a byte of it, and nothing grows with how deep the parts go.
  constexpr size_t kFewNames = size_t{1} << 18;
  const auto byte_at = [this](uint64_t ref, size_t depth) {
    if (depth >= ((ref >> 8) & 0xFFFFFF)) return 0;
    return 1 + static_cast<int>(FoldUp(texts_[ref & 0xFF][(ref >> 32) + depth]));
  };
  // Seven bytes from `depth` on as the top 56 bits, and how many of them
  // the name has below: a name before any it starts, whatever its bytes.
  const auto key_at = [this](uint64_t ref, size_t depth) {
    const size_t length = (ref >> 8) & 0xFFFFFF;
    const char* bytes = texts_[ref & 0xFF].data() + (ref >> 32);
    uint64_t key = 0;
    size_t held = 0;
    for (; held < 7 && depth + held < length; ++held) key |= uint64_t{FoldUp(bytes[depth + held])} << (56 - 8 * held);
    return key | held;
  };
  struct Part {
    size_t first, count, depth;
  };
  std::vector<Part> parts{{0, names_.size(), 0}};
  std::vector<std::pair<uint64_t, uint64_t>> keyed;
  while (!parts.empty()) {
    const Part part = parts.back();
    parts.pop_back();
    uint64_t* const refs = names_.data() + part.first;
    if (part.count < 2) continue;
    if (part.count <= kFewNames) {
      keyed.clear();
      for (size_t i = 0; i < part.count; ++i) keyed.emplace_back(key_at(refs[i], part.depth), refs[i]);
      std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t i = 0; i < part.count; ++i) refs[i] = keyed[i].second;
      // Names alike in all seven bytes go on to the next seven.
      for (size_t i = 0; i < part.count;) {
        size_t end = i + 1;
        while (end < part.count && keyed[end].first == keyed[i].first) ++end;
        if (end - i > 1 && (keyed[i].first & 0xFF) == 7) parts.push_back(Part{part.first + i, end - i, part.depth + 7});
        i = end;
      }
      continue;
    }
    std::array<size_t, 258> starts{};
    for (size_t i = 0; i < part.count; ++i) ++starts[static_cast<size_t>(byte_at(refs[i], part.depth)) + 1];
    if (starts[1] == part.count) continue;  // every name ends here
    bool one_byte = false;
    for (size_t b = 2; b < starts.size(); ++b) one_byte = one_byte || starts[b] == part.count;
    if (one_byte) {
      parts.push_back(Part{part.first, part.count, part.depth + 1});
      continue;
    }
    for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    std::array<size_t, 257> next{};
    std::copy_n(starts.begin(), next.size(), next.begin());
    for (size_t b = 0; b < next.size(); ++b) {
      while (next[b] < starts[b + 1]) {
        const auto home = static_cast<size_t>(byte_at(refs[next[b]], part.depth));
        if (home == b) {
          ++next[b];
        } else {
          std::swap(refs[next[b]], refs[next[home]++]);
        }
      }
    }
    for (size_t b = 1; b < next.size(); ++b) {
      parts.push_back(Part{part.first + starts[b], starts[b + 1] - starts[b], part.depth + 1});
    }
  }
}

std::vector<NearMissIndex::Match> NearMissIndex::Find(std::string_view name, int max_edits, size_t most) const {
  std::vector<Match> matches;
  if (max_edits < 0 || max_edits > 2 || names_.empty()) return matches;
  const auto byte_at = [this](size_t i, size_t depth) {
    const uint64_t ref = names_[i];
    if (depth >= ((ref >> 8) & 0xFFFFFF)) return kNearMissEnd;
    return static_cast<int>(FoldUp(texts_[ref & 0xFF][(ref >> 32) + depth]));
  };
  // Level by level with `most`: the names found whole at fewer edits,
  // then those at this many, in the index's order, until there are `most`.
  // A level cut short by the budget keeps what it found.
  std::vector<std::pair<int, size_t>> found;
  for (int level = most != 0 ? 0 : max_edits; level <= max_edits; ++level) {
    size_t steps = 0;
    const bool whole =
        FindNearSorted(names_.size(), byte_at, name, level, kLookUpSteps, steps, [&](size_t i, int edits) {
          if (most == 0 || edits == level) found.emplace_back(edits, i);
          return most == 0 || found.size() < most;
        });
    steps_ += steps;
    if (!whole) ++cut_short_;
    if (!whole || (most != 0 && found.size() >= most)) break;
  }
  matches.reserve(found.size());
  for (const auto& [edits, i] : found) {
    matches.push_back(Match{NameOf(names_[i]), static_cast<uint8_t>(names_[i] & 0xFF), edits});
  }
  std::sort(matches.begin(), matches.end(), [](const Match& x, const Match& y) {
    if (x.edits != y.edits) return x.edits < y.edits;
    if (x.name != y.name) return x.name < y.name;
    return x.source < y.source;
  });
  if (most != 0 && matches.size() > most) matches.resize(most);
  return matches;
}

size_t NearMissIndex::MemoryBytes() const {
  return names_.capacity() * sizeof(uint64_t) + texts_.capacity() * sizeof(std::string_view);
}
