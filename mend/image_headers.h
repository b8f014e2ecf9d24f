// What an image file tells of itself before the decoder sees it: the size
// of its first image in pixels from the format's own header, and whether the
// bytes stop before that image does; and the bytes the decoder is handed,
// which for a PNG or a GIF are only those its first image's pixels need, so
// that neither a text chunk that inflates to gigabytes nor thousands of
// frames after the first ever reach it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mend/image_conversion.h"

struct ImageHeader {
  // nullopt where the header does not tell (a format or a field not read
  // here); the decoder, bounded, then judges.
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  bool ends_early = false;
  bool damaged = false;  // a check the format itself carries fails
};

// Reads the PNG's IHDR and its chunks to IEND (the CRC of those its pixels
// need checked), the GIF's blocks to the end
// of its first image, the BMP's, TGA's and PCX's fixed header (and for
// uncompressed pixels their length), the JPEG's markers to EOI, the TIFF's
// first directory.
ImageHeader ReadImageHeader(std::string_view bytes, ImageFormat format);

// Why an image of that header is not converted: "65,535 pixels wide; at
// most 16,000", "the file ends early", "the file is damaged"; nullopt when
// nothing in it says so.
std::optional<std::string> HeaderRefusal(const ImageHeader& header);

// The bytes the decoder is handed, when they are not `bytes` themselves: a
// PNG's signature and its chunks IHDR, PLTE, tRNS, IDAT and IEND (no other
// changes its pixels); a GIF's header, its global colour table, its first
// image and the control block before it, and the trailer. nullopt for the
// other formats.
std::optional<std::string> PixelBytesOnly(std::string_view bytes, ImageFormat format);
