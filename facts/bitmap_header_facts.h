// What a bitmap file's header says of its image, valid or not: for a
// person looking at one file, not for the check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model_check/bitmap_formats.h"

enum class HeaderKind { kUnknown, kBmp, kPbmp };

struct BitmapHeaderFacts {
  HeaderKind kind = HeaderKind::kUnknown;
  int32_t bits_per_pixel = 0;
  int32_t width = 0;
  int32_t height = 0;  // a BMP's is negative when its rows run top down
  int32_t compression = 0;  // BMP only
  int32_t colours_used = 0;  // BMP only; 0 means all the bits allow
  int64_t size_on_disk = 0;
};

// The fields of the header `read` holds: a BMP's when it starts "BM", a
// PBMP's when it starts with the PBMP tag; for anything else only the size.
// The fields are as the file has them, whatever the header tests say.
BitmapHeaderFacts DescribeBitmapHeader(const BitmapHeaderRead& read);

// The image's size in pixels in words, "6 × 5": a BMP whose rows run top
// down says so ("6 × 5 (top-down)") rather than giving a negative height.
std::string DimensionsText(const BitmapHeaderFacts& facts);

// "BMP", "PBMP", or "neither BMP nor PBMP".
std::string_view HeaderKindText(HeaderKind kind);
