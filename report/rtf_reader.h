// A reader for the RTF the report writes: groups, control words, \'hh, \uN,
// the colour table. Gives the text the report box shows, as colour runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RtfColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const RtfColour&) const = default;
};

// A stretch of text in one colour; text is UTF-8, "\n" ends a paragraph and
// "\t" stands for a tab.
struct RtfRun {
  std::string text;
  int colour_index = 0;
};

struct RtfText {
  std::vector<RtfColour> colours;  // the colour table, in order
  std::vector<RtfRun> runs;        // adjacent runs differ in colour
  std::string PlainText() const;
};

// Reads any input to its end without failing: unbalanced braces and cut-off
// escapes are read as far as they make sense. \'hh and raw bytes above 0x7F
// are Windows-1252; the text given back is always valid UTF-8.
RtfText ReadRtf(std::string_view rtf);
