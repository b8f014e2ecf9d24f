// A reader for the RTF the report writes: groups, control words, \'hh, \uN,
// the colour table. Gives the text a view shows, as colour runs: the oracle
// the tests and fuzz targets hold the report's sinks against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/shown_text.h"

using RtfColour = ReportColour;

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

// The same text in one piece, as a view that draws a few lines at a time
// wants it.
using RtfColourStart = ColourStart;
using RtfFlatText = ShownText;

// ReadRtf, giving the flat form.
RtfFlatText ReadRtfFlat(std::string_view rtf);
