// What a window shows of a bitmap or model line beyond its text, in the
// words it shows them: the labelled facts of the details dialog, the lines
// of a bitmap line's tooltip, and the line in plain words for assistive
// technology. A window only lays them out. The file behind a bitmap line is
// read by ReadLineFile, off the window's thread, for its header's facts and
// its image.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "facts/bitmap_header_facts.h"
#include "runs/line_details.h"

class FileSystem;

// One fact as a dialog shows it: "Size" and "1,078 bytes". A value of
// several lines has them joined by "\n".
struct DetailRow {
  std::string label;
  std::string value;
};

// The details of a line, for a dialog. Texts are UTF-8 with the report's
// visible escapes; paths are bytes as on disk.
struct ShownDetails {
  std::string title;  // after the program's name: the bitmap's name, or the model's file name
  std::vector<DetailRow> rows;  // in order; none with an empty value
  std::string path;    // what Copy Path copies: the file, or where a missing bitmap was looked for
  std::string folder;  // what Open Folder opens
  std::string file;    // the file whose header and image are shown; empty for none
};

// The details of `details`' line; a bitmap's "Size", "Format", "Bits per
// pixel" and "Dimensions" from `header`, its file's as read now, when given.
ShownDetails DetailsShown(const ReportLineDetails& details, const BitmapHeaderFacts* header = nullptr);

// A bitmap line's tooltip: its name and status (in bold and after ": " as a
// window shows them), then short lines (each rule broken, each lead, the
// file), and the file whose thumbnail is shown, empty for none.
struct ShownTip {
  std::string name;
  std::string status;
  std::vector<std::string> lines;
  std::string file;
};
ShownTip TipShown(const BitmapLineFacts& facts);

// The line in plain words, without a thumbnail: a bitmap's tooltip as lines
// joined by "\n"; a model's path, status and bitmap count.
std::string LineDescription(const ReportLineDetails& details);

// What a line's file holds for its details, read at once.
struct LineFileRead {
  std::optional<BitmapHeaderFacts> header;  // nullopt when the header could not be read
  // The whole file, for its image; empty when it could not be read, is not
  // a regular file, or holds more than the bound.
  std::string bytes;
};
// An image file larger than this is not shown.
inline constexpr size_t kMostImageBytes = size_t{64} << 20;
// Reads `path` through `disk`, never blocking on it (a FIFO or a device
// gives nothing); meant for a window's worker, not its own thread.
LineFileRead ReadLineFile(FileSystem& disk, const std::string& path, size_t most_bytes = kMostImageBytes);
