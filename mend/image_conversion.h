// Images of the formats a bitmap is often saved in, made into the 8-bit BMP
// the game takes. Decoding, quantising and palette mapping are ImageMagick's
// (Magick++), which only ever sees bytes: the coder is chosen here from the
// bytes' own signature, and only among the formats below, so that no name
// or content can make it open another file or run another coder. The BMP
// itself is written by eight_bit_bmp.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mend/eight_bit_bmp.h"

enum class ImageFormat : uint8_t { kBmp, kPng, kJpeg, kGif, kPcx, kTiff, kTga };

// The format `bytes` are in, from their signature; a TGA, which has none,
// only when `name` ends in ".tga" (any case) and its header is one.
std::optional<ImageFormat> ImageFormatOf(std::string_view bytes, std::string_view name);
std::string_view ImageFormatText(ImageFormat format);

// What a first look at an image tells, without decoding its pixels.
struct ImageLook {
  int32_t width = 0;
  int32_t height = 0;
  bool alpha = false;
};
std::optional<ImageLook> LookAtImage(std::string_view bytes, ImageFormat format, std::string& error);

struct ConversionSettings {
  // Colours beyond 256 are reduced with dithering, unless this is off.
  bool dither = true;
  // Every image drawn with these colours instead of its own; nullptr: none.
  const Palette* palette = nullptr;
};

struct Conversion {
  std::string bmp;         // the file's bytes, valid by the header rules
  int32_t width = 0;
  int32_t height = 0;
  bool alpha_flattened = false;  // an alpha channel was laid over black
  bool exact = false;            // every pixel kept its colour
};

// The image in `bytes` as an 8-bit BMP of the same size in pixels: at most
// 256 colours mapped exactly, more quantised; nullopt with `error` set when
// it cannot be decoded or is too large.
std::optional<Conversion> ConvertToEightBitBmp(std::string_view bytes, ImageFormat format,
                                               const ConversionSettings& settings, std::string& error);
