// Names that nearly match another: an edit distance that ignores ASCII
// case and counts a swap of two neighbouring characters as one edit
// (optimal string alignment), and an index that finds every name of a large
// set within two edits of a given one without a scan of the set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

class NearMissIndex {
 public:
  // Each name stays a view: its text must outlive the index. `source` is
  // the caller's tag (which list a name came from).
  void Add(std::string_view name, uint8_t source);
  // Once, after the last Add and before the first Find.
  void Build();

  struct Match {
    std::string_view name;
    uint8_t source = 0;
    int edits = 0;
  };
  // The names within `max_edits` (at most 2) of `name`, fewest edits first,
  // then in byte order; a name added twice is found twice. With `most`, only
  // `most` of them (all there are, if fewer) with the fewest edits, found
  // without looking further than needed: of those as far away as the
  // farthest kept, any may be kept. One look-up at a time: look-ups share
  // their marks.
  std::vector<Match> Find(std::string_view name, int max_edits, size_t most = 0) const;

  size_t size() const { return names_.size(); }
  // The bytes the index holds, its names' texts left out.
  size_t MemoryBytes() const;

 private:
  // Every name enters under each string its first kPrefix folded bytes
  // become with up to two of them deleted; two names within two edits share
  // at least one such string. Each entry is the string's 32-bit hash above
  // the name's position and the string's number of deletions, sorted, so a
  // look-up is a few binary searches and a check of the few names found.
  static constexpr size_t kPrefix = 8;

  std::vector<std::string_view> names_;
  std::vector<uint8_t> sources_;
  std::vector<uint64_t> signatures_;  // which characters each name holds
  std::vector<uint64_t> entries_;
  // The first entry of each run of hashes that share their top bits.
  static constexpr uint32_t kBucketBits = 16;
  std::vector<uint32_t> buckets_;
  // Which names a look-up has checked: each carries the number of the last
  // look-up that checked it.
  mutable std::vector<uint32_t> marks_;
  mutable uint32_t look_up_ = 0;
};
