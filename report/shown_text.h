// A report as a view shows it: the text in one piece (UTF-8, "\n" ending
// each line, "\t" before a status), the colour table, and where each colour
// begins. A view that draws a few lines at a time keeps only this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ReportColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const ReportColour&) const = default;
};

// The report's colour table, in the order of LineColour: black, red,
// orange, green, blue.
inline constexpr std::array<ReportColour, 5> kReportColours = {{
    {0, 0, 0},
    {255, 0, 0},
    {255, 128, 0},
    {43, 213, 68},
    {0, 0, 255},
}};

// Where a colour begins in the text.
struct ColourStart {
  size_t offset = 0;  // in bytes of the text
  int colour_index = 0;
  bool operator==(const ColourStart&) const = default;
};

struct ShownText {
  std::vector<ReportColour> colours;
  std::string text;
  // In order; adjacent starts differ in colour.
  std::vector<ColourStart> colour_starts;
};

// Appends `more`, the text that follows `shown` (as ShownReport::TakeText
// gives a report in pieces), keeping the colour starts in order and apart.
inline void AppendShownText(ShownText& shown, ShownText more) {
  if (shown.colours.empty()) shown.colours = std::move(more.colours);
  const size_t offset = shown.text.size();
  if (shown.text.empty()) {
    shown.text = std::move(more.text);
  } else {
    shown.text += more.text;
  }
  for (ColourStart start : more.colour_starts) {
    if (!shown.colour_starts.empty() && shown.colour_starts.back().colour_index == start.colour_index) continue;
    start.offset += offset;
    shown.colour_starts.push_back(start);
  }
}
