// Names that nearly match another: an edit distance that ignores ASCII
// case and counts a swap of two neighbouring characters as one edit
// (optimal string alignment), and a search of sorted names that finds every
// one within a few edits of a given name without a scan of them all, over a
// folder's sorted listing or an index of names kept within a budget.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The distance between `a` and `b` when it is at most `limit` (0 to
// kMaxNearMissEdits); nullopt when it is more.
inline constexpr int kMaxNearMissEdits = 4;
std::optional<int> FoldedEditDistance(std::string_view a, std::string_view b, int limit);

// One name compared with many: the same distance, found a word at a time
// (Hyyrö's bit-vector method) for a name of up to 64 bytes, which are most.
class FoldedPattern {
 public:
  explicit FoldedPattern(std::string_view name);
  // FoldedEditDistance(name, text, limit).
  std::optional<int> DistanceTo(std::string_view text, int limit) const;

 private:
  std::string_view name_;
  bool bit_parallel_ = false;
  std::array<uint64_t, 256> positions_{};  // bit i: the name's byte i is this one, folded
};

// Names within a few edits of a given one, among names sorted by their
// bytes with ASCII letters upper-cased (a shorter name before any it
// starts): the sorted names are walked as a trie, each shared start once,
// keeping one row of the distance table a level and leaving a branch as
// soon as every cell of its row is past the limit. A look-up's cost is the
// number of rows it makes: the starts within the limit of some start of the
// name, however many names share them, and at most `step_budget`.
//
// `byte_at(i, depth)` is the folded byte `depth` of name `i`, or -1 past
// its end; `found(i, edits)` is called for each name within `max_edits`
// (at most kMaxNearMissEdits), in the names' order, and returns whether to
// go on. Returns false when the budget ran out first, the names found so
// far having been given.
inline constexpr int kNearMissEnd = -1;
template <class ByteAt, class Found>
bool FindNearSorted(size_t count, const ByteAt& byte_at, std::string_view name, int max_edits, size_t step_budget,
                    size_t& steps, const Found& found);

class NearMissIndex {
 public:
  // The bytes the index may take: past them, further names are not indexed.
  static constexpr size_t kDefaultBudget = size_t{64} << 20;
  explicit NearMissIndex(size_t budget_bytes = kDefaultBudget) : budget_bytes_(budget_bytes) {}

  // The names of `source` are views into `text`, which must outlive the
  // index: given once a source, before its names.
  void AddText(std::string_view text, uint8_t source);
  // Room for `count` more names, as far as the budget goes.
  void Reserve(size_t count);
  // A name of the text of `source`. False, and the name left out, once the
  // budget is spent (or for a name beyond 4 GiB of its text or of 16 MiB).
  bool Add(std::string_view name, uint8_t source);
  // Once, after the last Add and before the first Find.
  void Build();

  struct Match {
    std::string_view name;
    uint8_t source = 0;
    int edits = 0;
  };
  // The names within `max_edits` (at most 2) of `name`, fewest edits first,
  // then in byte order; a name added twice is found twice. With `most`,
  // only `most` of them with the fewest edits: of those as far away as the
  // farthest kept, the first in byte order with case ignored. A look-up
  // makes at most kLookUpSteps rows a number of edits: past them the names
  // not yet found are left out.
  std::vector<Match> Find(std::string_view name, int max_edits, size_t most = 0) const;
  static constexpr size_t kLookUpSteps = size_t{1} << 18;

  size_t size() const { return names_.size(); }
  // Whether names were left out for the budget.
  bool full() const { return full_; }
  // The bytes the index holds, its names' texts left out.
  size_t MemoryBytes() const;
  // The rows all look-ups have made so far, and how many ran out of steps.
  size_t steps() const { return steps_; }
  size_t cut_short() const { return cut_short_; }

 private:
  // A name as its source's text holds it: its offset in the text (32
  // bits), its length (24 bits) and its source (8 bits).
  static uint64_t Ref(uint64_t offset, uint64_t length, uint8_t source) {
    return offset << 32 | length << 8 | source;
  }
  std::string_view NameOf(uint64_t ref) const {
    return texts_[ref & 0xFF].substr(ref >> 32, (ref >> 8) & 0xFFFFFF);
  }

  size_t budget_bytes_;
  std::vector<std::string_view> texts_;
  std::vector<uint64_t> names_;  // sorted by folded bytes once built
  bool full_ = false;
  mutable size_t steps_ = 0;
  mutable size_t cut_short_ = 0;
};

// ---------------------------------------------------------------------------

namespace near_miss_detail {

// One row of the distance table a level of the trie: the cells of columns
// depth - limit .. depth + limit of the row (the name's first `column`
// bytes against the trie's first `depth`), which are the only ones that
// can stay within the limit.
class Rows {
 public:
  Rows(std::string_view name, int limit);
  // Row `depth` + 1 from the rows above, the trie's byte `depth` being `c`:
  // false when every cell is past the limit.
  bool Next(size_t depth, int c);
  // The distance of the whole name to the trie's first `depth` bytes, or
  // past the limit.
  int Last(size_t depth) const;
  // The least cell of row `depth`.
  int Least(size_t depth) const { return least_[depth]; }
  // For a row whose least cell is the limit: the only bytes after which the
  // next row can stay within it (the name's bytes that would match the
  // cells at the limit, or complete a swap), ascending, at most
  // kMaxNextBytes.
  static constexpr size_t kMaxNextBytes = 2 * (2 * kMaxNearMissEdits + 1);
  size_t NextBytes(size_t depth, std::array<int, kMaxNextBytes>& bytes) const;

 private:
  int At(size_t depth, size_t column) const;

  std::string folded_;  // the name, letters upper-cased
  int limit_;
  size_t width_;
  std::vector<int> cells_;  // row d at d * width_
  std::vector<int> path_;   // the trie's byte at each depth
  std::vector<int> least_;  // the least cell of each row
};

}  // namespace near_miss_detail

template <class ByteAt, class Found>
bool FindNearSorted(size_t count, const ByteAt& byte_at, std::string_view name, int max_edits, size_t step_budget,
                    size_t& steps, const Found& found) {
  if (count == 0 || max_edits < 0 || max_edits > kMaxNearMissEdits) return true;
  near_miss_detail::Rows rows(name, max_edits);
  // The names from `lo` to `hi` share their first `depth` bytes; `next` is
  // the first of them not yet gone into.
  // At a node whose row is at the limit, only the few bytes that can keep
  // the next row within it are gone into.
  struct Node {
    size_t lo, hi, depth, next;
    bool tight = false;
    size_t byte_count = 0;
    size_t byte_next = 0;
    std::array<int, near_miss_detail::Rows::kMaxNextBytes> bytes{};
  };
  std::vector<Node> stack;
  // The end of the run of names from `first` on (below `hi`) whose byte
  // `depth` is `c`: found by doubling steps, then halving them.
  const auto run_end = [&byte_at](size_t first, size_t hi, size_t depth, int c) {
    size_t bound = 1;
    while (first + bound < hi && byte_at(first + bound, depth) == c) bound *= 2;
    size_t holds = first + bound / 2;           // holds c
    size_t end = std::min(first + bound, hi);  // `hi`, or a name past c
    while (end - holds > 1) {
      const size_t middle = holds + (end - holds) / 2;
      (byte_at(middle, depth) == c ? holds : end) = middle;
    }
    return end;
  };
  // Each name found counts as a step too, so that a name listed a million
  // times costs no more than the budget.
  bool within_budget = true;
  bool stopped = false;
  const auto enter = [&](size_t lo, size_t hi, size_t depth) {
    // The names that end here come first.
    size_t next = lo;
    if (byte_at(lo, depth) == kNearMissEnd) {
      next = run_end(lo, hi, depth, kNearMissEnd);
      const int edits = rows.Last(depth);
      for (size_t i = lo; i < next && edits <= max_edits; ++i) {
        if (steps >= step_budget) {
          within_budget = false;
          return;
        }
        ++steps;
        if (!found(i, edits)) {
          stopped = true;
          return;
        }
      }
    }
    Node node{lo, hi, depth, next};
    if (rows.Least(depth) == max_edits) {
      node.tight = true;
      node.byte_count = rows.NextBytes(depth, node.bytes);
    }
    stack.push_back(node);
  };
  enter(0, count, 0);
  while (!stack.empty() && within_budget && !stopped) {
    Node& node = stack.back();
    if (node.next == node.hi) {  // a tight node may end here too
      stack.pop_back();
      continue;
    }
    const size_t depth = node.depth;
    size_t first = node.next;
    int c = 0;
    if (node.tight) {
      if (node.byte_next == node.byte_count) {
        stack.pop_back();
        continue;
      }
      c = node.bytes[node.byte_next++];
      size_t below = first;  // the first name whose byte is not below c
      size_t above = node.hi;
      while (below < above) {
        const size_t middle = below + (above - below) / 2;
        if (byte_at(middle, depth) < c) {
          below = middle + 1;
        } else {
          above = middle;
        }
      }
      first = below;
      if (first == node.hi || byte_at(first, depth) != c) {
        node.next = first;
        continue;
      }
    } else {
      c = byte_at(first, depth);
    }
    const size_t last = run_end(first, node.hi, depth, c);
    node.next = last;
    if (steps >= step_budget) return false;
    ++steps;
    if (rows.Next(depth, c)) enter(first, last, depth + 1);
  }
  return within_budget;
}
