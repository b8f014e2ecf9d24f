#include "model_check/bitmap_header_facts.h"

BitmapHeaderFacts DescribeBitmapHeader(const BitmapHeaderRead& read) {
  BitmapHeaderFacts facts;
  facts.size_on_disk = read.size_on_disk;
  const uint8_t* h = read.header.data();
  if (read.bytes_read >= 2 && ReadLe16s(h + 0) == kTypeBM) {
    facts.kind = HeaderKind::kBmp;
    // 2 file size, 6 and 8 reserved, 10 pixel offset, 14 info size: not examined
    facts.width = ReadLe32s(h + 18);
    facts.height = ReadLe32s(h + 22);
    // 26 planes: not examined
    facts.bits_per_pixel = ReadLe16s(h + 28);
    facts.compression = ReadLe32s(h + 30);
    // 34 image size, 38 and 42 resolutions: not examined
    facts.colours_used = ReadLe32s(h + 46);
  } else if (read.bytes_read >= 4 && ReadLe32s(h + 0) == kTagPBMP) {
    facts.kind = HeaderKind::kPbmp;
    // 4 length, 8 "head", 12 head length, 16 format value: not examined
    facts.width = ReadLe32s(h + 20);
    facts.height = ReadLe32s(h + 24);
    facts.bits_per_pixel = ReadLe32s(h + 28);
    // 32 format value, 36 "data", 40 data size: not examined
  }
  return facts;
}

std::string_view HeaderKindText(HeaderKind kind) {
  switch (kind) {
    case HeaderKind::kBmp: return "BMP";
    case HeaderKind::kPbmp: return "PBMP";
    case HeaderKind::kUnknown: break;
  }
  return "neither BMP nor PBMP";
}
