// Answers InVolList for one list text without rescanning it per name.
//
// The text is read as the rule reads it. Every ",," in it is a mark; a
// segment is what stands between two marks with no mark inside it, so it is
// never empty and never starts or ends with a comma ("a,b" in ",,a,b,,";
// ",,," holds two overlapping marks and no segment). ",," + name + ",," cut
// up the same way gives the name's segments and the comma runs around them,
// and the name is listed exactly when those segments stand in the text one
// after the other with the same runs between them, and runs at least as long
// before the first and after the last.
//
// Most names are one segment: one probe of a hash table of the segments. A
// name of several segments (one holding ",,", or starting or ending with a
// comma) is placed by one of its segments that stands in the text only once
// and then compared; where every one of its segments is repeated, a suffix
// array over the text's repeated segments answers it, made on first need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class VolListIndex {
 public:
  // The text must outlive the index.
  explicit VolListIndex(std::string_view list_text);
  ~VolListIndex();
  VolListIndex(const VolListIndex&) = delete;
  VolListIndex& operator=(const VolListIndex&) = delete;

  // Same answer as modUtils::InVolList(name, list_text), for any name. Names
  // of several segments are answered once and kept, so this is not for two
  // threads at once.
  bool Contains(std::string_view bitmap_name);

  // Bytes held beside the text, the kept answers included. A segment takes
  // at least 3 bytes of text; the table costs under 16.5 bytes a segment
  // (69 MB for a 96 MB list of 6 million names) and the suffix array, once
  // made, under 17 more, so the index stays under 12 bytes a list byte, plus
  // up to 1 MiB of kept answers.
  size_t HeldBytes() const;

 private:
  class RepeatIndex;

  // One segment of a name: its slot in the table and the commas after it
  // beyond the two of its closing mark.
  struct Piece {
    uint64_t slot;
    uint64_t extra_commas_after;
  };

  static constexpr uint64_t kNoSlot = ~uint64_t{0};

  uint64_t FindSegment(std::string_view segment) const;
  // Whether the segment that starts at `start` is `segment`.
  bool SegmentAt(size_t start, std::string_view segment) const;
  bool Repeated(uint64_t slot) const { return (repeated_[slot / 64] >> (slot % 64) & 1) != 0; }
  bool ContainsSegments(std::string_view bitmap_name);

  std::string_view text_;
  // An open-addressing table of every distinct segment, each held as the
  // start of its first occurrence plus one (0: empty slot), so a list of
  // millions of names costs a few bytes a name.
  std::vector<uint32_t> slots_;
  // One bit a slot: the segment stands in the text more than once.
  std::vector<uint64_t> repeated_;
  uint64_t mask_ = 0;
  size_t longest_comma_run_ = 0;
  // Texts too long for 32-bit positions are searched directly.
  bool searched_directly_ = false;

  std::unique_ptr<RepeatIndex> repeats_;
  // Answers for names of several segments, up to kAnswerBytes of names.
  std::unordered_map<std::string, bool> answers_;
  size_t answer_bytes_ = 0;
};
