// The one reading of a volume list text: the segments it is cut into.
//
// Every ",," in the text is a mark; a segment is what stands between two
// marks with no mark inside it, so it is never empty and never starts or
// ends with a comma ("a,b" in ",,a,b,,"; ",,," holds two overlapping marks
// and no segment). The names a list holds plainly, ",," NAME ",," with no
// comma in NAME, are its segments that hold no comma.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

// Calls visit(start, end, commas_before, commas_after) for every segment of
// `text` in order: text[start, end) and the lengths of the comma runs just
// before and after it, each at least 2. Returns the longest comma run of two
// or more (0: none).
template <typename Visit>
size_t ForEachListSegment(std::string_view text, Visit visit) {
  const char* const data = text.data();
  const size_t n = text.size();
  size_t longest = 0;
  size_t open = 0;      // where a segment may start: just after the last run of two or more
  size_t open_run = 0;  // that run's length; 0 until there is one
  size_t i = 0;
  while (i < n) {
    const void* comma = std::memchr(data + i, ',', n - i);
    if (comma == nullptr) break;
    const size_t run_start = static_cast<size_t>(static_cast<const char*>(comma) - data);
    size_t run_end = run_start + 1;
    while (run_end < n && data[run_end] == ',') ++run_end;
    const size_t run = run_end - run_start;
    if (run >= 2) {
      // Runs are whole, so a byte that is not a comma stands between two.
      if (open_run != 0) visit(open, run_start, open_run, run);
      open = run_end;
      open_run = run;
      longest = std::max(longest, run);
    }
    i = run_end;
  }
  return longest;
}
