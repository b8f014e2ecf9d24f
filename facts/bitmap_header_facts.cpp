/*
 * Copies a bitmap header's raw fields into BitmapHeaderFacts, choosing BMP or PBMP by the leading
 * tag, and words them for display.
 */
#include "facts/bitmap_header_facts.h"

BitmapHeaderFacts DescribeBitmapHeader(const BitmapHeaderRead& read) {
  BitmapHeaderFacts facts;
  facts.size_on_disk = read.size_on_disk;
  const uint8_t* h = read.header.data();
  // The two-byte type is only compared when two bytes were read, and the PBMP tag only when four
  // were; shorter reads stay kUnknown.
  if (read.bytes_read >= 2 && ReadLe16s(h + 0) == kTypeBM) {
    facts.kind = HeaderKind::kBmp;
    const BmpHeaderFields fields = ReadBmpFields(h);
    facts.width = fields.width;
    facts.height = fields.height;
    facts.bits_per_pixel = fields.bits_per_pixel;
    facts.compression = fields.compression;
    facts.colours_used = fields.colours_used;
  } else if (read.bytes_read >= 4 && ReadLe32s(h + 0) == kTagPBMP) {
    facts.kind = HeaderKind::kPbmp;
    const PbmpHeaderFields fields = ReadPbmpFields(h);
    facts.width = fields.width;
    facts.height = fields.height;
    // A PBMP's value_28 stands as its bits per pixel.
    facts.bits_per_pixel = fields.value_28;
  }
  return facts;
}

std::string DimensionsText(const BitmapHeaderFacts& facts) {
  // Wider than the field, so that the most negative height has a magnitude.
  const int64_t height = facts.height;
  // Only a BMP's negative height means top-down. For example, width 6 and height -5 give "6 × 5
  // (top-down)", while a PBMP with height -5 shows "6 × -5".
  const bool top_down = facts.kind == HeaderKind::kBmp && height < 0;
  std::string text = std::to_string(facts.width) + " \u00d7 " + std::to_string(top_down ? -height : height);
  if (top_down) text += " (top-down)";
  return text;
}

std::string_view HeaderKindText(HeaderKind kind) {
  switch (kind) {
    case HeaderKind::kBmp: return "BMP";
    case HeaderKind::kPbmp: return "PBMP";
    case HeaderKind::kUnknown: break;
  }
  return "neither BMP nor PBMP";
}
