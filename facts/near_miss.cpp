#include "facts/near_miss.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

uint64_t Mix(uint64_t h) {
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
  return h ^ (h >> 31);
}

// A folded string of at most 16 bytes, as two numbers and its length,
// hashed to 32 bits.
uint32_t VariantHash(const std::array<unsigned char, 16>& bytes, size_t length) {
  uint64_t low = 0;
  uint64_t high = 0;
  for (size_t i = 0; i < length && i < 8; ++i) low |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  for (size_t i = 8; i < length; ++i) high |= static_cast<uint64_t>(bytes[i]) << (8 * (i - 8));
  const uint64_t h = Mix(low ^ (static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ULL)) ^ Mix(high + 0x632BE59BD9B4E019ULL);
  return static_cast<uint32_t>(Mix(h) >> 32);
}

// A string the folded prefix of a name becomes with some of its bytes
// deleted: its hash and how many were deleted.
struct Variant {
  uint32_t hash = 0;
  uint32_t deletions = 0;
};

// The strings the folded prefix of `name` becomes with 0, 1 and 2 of its
// bytes deleted, in no particular order. Deleting any byte of a run of
// equal bytes gives the same string, so only the run's first is deleted
// (first two for two deletions): a string rarely comes twice, and never
// without also coming with its fewest deletions.
template <size_t kPrefix>
void Variants(std::string_view name, std::vector<Variant>& out) {
  static_assert(kPrefix <= 16);
  out.clear();
  const size_t n = std::min(name.size(), kPrefix);
  std::array<unsigned char, 16> prefix{};
  for (size_t i = 0; i < n; ++i) prefix[i] = Fold(name[i]);
  std::array<unsigned char, 16> variant{};
  constexpr size_t kNone = SIZE_MAX;
  const auto without = [&](size_t skip_a, size_t skip_b, uint32_t deletions) {
    size_t length = 0;
    for (size_t i = 0; i < n; ++i) {
      if (i != skip_a && i != skip_b) variant[length++] = prefix[i];
    }
    for (size_t i = length; i < variant.size(); ++i) variant[i] = 0;
    out.push_back(Variant{VariantHash(variant, length), deletions});
  };
  // Whether deleting `at` is the same as deleting the byte before it, that
  // one not being deleted too.
  const auto repeats = [&prefix](size_t at, size_t other) { return at > 0 && at - 1 != other && prefix[at] == prefix[at - 1]; };
  without(kNone, kNone, 0);
  for (size_t a = 0; a < n; ++a) {
    if (repeats(a, kNone)) continue;
    without(a, kNone, 1);
    for (size_t b = a + 1; b < n; ++b) {
      if (!repeats(b, a)) without(a, b, 2);
    }
  }
}

// Which characters a name holds, case folded, as 64 bits: an edit changes
// at most two of them, so names within L edits differ in at most 2L.
uint64_t CharacterSignature(std::string_view name) {
  uint64_t bits = 0;
  for (const char c : name) bits |= uint64_t{1} << (Fold(c) % 64);
  return bits;
}

// Moves each of `count` entries into its bucket by the byte at `shift`, in
// place (each swap puts one entry in its bucket for good); `starts` gets
// where each bucket begins, and the end.
void FlagSort(uint64_t* entries, size_t count, int shift, std::array<uint32_t, 257>& starts) {
  starts.fill(0);
  for (size_t i = 0; i < count; ++i) ++starts[((entries[i] >> shift) & 0xFF) + 1];
  for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  std::array<uint32_t, 256> next{};
  std::copy_n(starts.begin(), 256, next.begin());
  for (size_t b = 0; b < 256; ++b) {
    while (next[b] < starts[b + 1]) {
      const size_t home = (entries[next[b]] >> shift) & 0xFF;
      if (home == b) {
        ++next[b];
      } else {
        std::swap(entries[next[b]], entries[next[home]++]);
      }
    }
  }
}

// An entry: the variant's hash above the name's position, with the
// variant's deletions in the top two bits of the position.
constexpr uint32_t kPositionBits = 30;
constexpr uint32_t kPositionMask = (1u << kPositionBits) - 1;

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

void NearMissIndex::Add(std::string_view name, uint8_t source) {
  if (names_.size() > kPositionMask) return;  // beyond a billion names, the rest are not indexed
  names_.push_back(name);
  sources_.push_back(source);
  signatures_.push_back(CharacterSignature(name));
}

void NearMissIndex::Build() {
  // Room for every string at once: at most 1 + P + P(P-1)/2 a name, fewer
  // only where a name repeats a byte.
  size_t most = 0;
  for (const std::string_view name : names_) {
    const size_t n = std::min(name.size(), kPrefix);
    most += 1 + n + n * (n == 0 ? 0 : n - 1) / 2;
  }
  std::vector<Variant> variants;
  entries_.clear();
  entries_.reserve(most);
  for (size_t i = 0; i < names_.size(); ++i) {
    Variants<kPrefix>(names_[i], variants);
    for (const Variant& v : variants) {
      entries_.push_back((static_cast<uint64_t>(v.hash) << 32) | (v.deletions << kPositionBits) | i);
    }
  }
  if (entries_.size() > UINT32_MAX) entries_.resize(UINT32_MAX);  // the buckets count in 32 bits
  // Sorted in place: into 256 buckets by the top byte of the hash, each of
  // those into 256 by the next byte, then each small bucket on its own.
  // Each pass keeps its write heads in cache, where one pass into 65,536
  // buckets would not. Each bucket's start is kept, so a look-up searches
  // a few entries.
  static_assert(kBucketBits == 16);
  buckets_.assign((size_t{1} << kBucketBits) + 1, 0);
  std::array<uint32_t, 257> top{};
  FlagSort(entries_.data(), entries_.size(), 56, top);
  for (size_t t = 0; t < 256; ++t) {
    std::array<uint32_t, 257> inner{};
    FlagSort(entries_.data() + top[t], top[t + 1] - top[t], 48, inner);
    for (size_t b = 0; b < 256; ++b) buckets_[t * 256 + b] = top[t] + inner[b];
  }
  buckets_.back() = static_cast<uint32_t>(entries_.size());
  for (size_t b = 0; b + 1 < buckets_.size(); ++b) {
    std::sort(entries_.begin() + buckets_[b], entries_.begin() + buckets_[b + 1]);
  }
}

std::vector<NearMissIndex::Match> NearMissIndex::Find(std::string_view name, int max_edits, size_t most) const {
  std::vector<Match> found;
  if (max_edits < 0 || max_edits > 2 || entries_.empty()) return found;
  std::vector<Variant> variants;
  Variants<kPrefix>(name, variants);
  const uint64_t signature = CharacterSignature(name);
  const FoldedPattern pattern(name);
  // Each name is checked once per look-up: its mark is the look-up's number.
  if (++look_up_ == 0) {
    std::fill(marks_.begin(), marks_.end(), 0);
    look_up_ = 1;
  }
  marks_.resize(names_.size(), 0);

  // Level by level: two names within L edits share a string made with at
  // most L deletions from each, so once level L is read every name within
  // L edits has been found. With `most`, the look-up stops as soon as it
  // has that many within the level being read: none it has not found can
  // come before them.
  size_t within = 0;  // matches within the level being read
  for (uint32_t level = 0; level <= static_cast<uint32_t>(max_edits); ++level) {
    within = static_cast<size_t>(std::count_if(found.begin(), found.end(),
                                               [level](const Match& m) { return m.edits <= static_cast<int>(level); }));
    if (most != 0 && within >= most) break;
    for (const Variant& v : variants) {
      if (v.deletions > level) continue;
      const uint64_t key = static_cast<uint64_t>(v.hash) << 32;
      const uint32_t bucket = v.hash >> (32 - kBucketBits);
      const auto first = entries_.begin() + buckets_[bucket];
      const auto last = entries_.begin() + buckets_[bucket + 1];
      for (auto it = std::lower_bound(first, last, key); it != last && (*it >> 32) == v.hash; ++it) {
        const auto low = static_cast<uint32_t>(*it);
        if (std::max(low >> kPositionBits, v.deletions) != level) continue;
        const uint32_t i = low & kPositionMask;
        if (marks_[i] == look_up_) continue;
        marks_[i] = look_up_;
        if (std::popcount(signatures_[i] ^ signature) > 2 * max_edits) continue;
        const auto edits = pattern.DistanceTo(names_[i], max_edits);
        if (!edits) continue;
        found.push_back(Match{names_[i], sources_[i], *edits});
        if (*edits <= static_cast<int>(level) && ++within == most) break;
      }
      if (most != 0 && within >= most) break;
    }
    if (most != 0 && within >= most) {
      std::erase_if(found, [level](const Match& m) { return m.edits > static_cast<int>(level); });
      break;
    }
  }
  std::sort(found.begin(), found.end(), [](const Match& x, const Match& y) {
    if (x.edits != y.edits) return x.edits < y.edits;
    if (x.name != y.name) return x.name < y.name;
    return x.source < y.source;
  });
  if (most != 0 && found.size() > most) found.resize(most);
  return found;
}

size_t NearMissIndex::MemoryBytes() const {
  return names_.capacity() * sizeof(std::string_view) + sources_.capacity() +
         signatures_.capacity() * sizeof(uint64_t) + entries_.capacity() * sizeof(uint64_t) +
         buckets_.capacity() * sizeof(uint32_t) + marks_.capacity() * sizeof(uint32_t);
}
