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

// Where a colour begins in a flat text.
struct RtfColourStart {
  size_t offset = 0;  // in bytes of the text
  int colour_index = 0;
  bool operator==(const RtfColourStart&) const = default;
};

// The same text in one piece, as a view that draws a few lines at a time
// wants it: the text of RtfText::PlainText, and where each run's colour
// begins (in order; adjacent starts differ in colour).
struct RtfFlatText {
  std::vector<RtfColour> colours;
  std::string text;
  std::vector<RtfColourStart> colour_starts;
};

// ReadRtf, giving the flat form.
RtfFlatText ReadRtfFlat(std::string_view rtf);
