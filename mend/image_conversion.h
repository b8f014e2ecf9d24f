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

// The largest image converted: at most this many pixels a side (the
// decoder's own limit where its system sets none lower) and in all (4096 ×
// 2048), judged from the file's header before any decoding and again from
// what the decoder finds. The decoder decodes a file's first image only,
// with at most kMaxDecoderMemory for its pixels and nothing on disk; an
// image of kMaxImagePixels converts within it (its pixels are held twice
// over at most, at 8 and 10 bytes a pixel).
inline constexpr int64_t kMaxImageSide = 16000;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 23;
inline constexpr uint64_t kMaxDecoderMemory = uint64_t{256} << 20;

// The format `bytes` are in, from their signature; a TGA, which has none,
// only when `name` ends in ".tga" (any case) and its header is one.
std::optional<ImageFormat> ImageFormatOf(std::string_view bytes, std::string_view name);
std::string_view ImageFormatText(ImageFormat format);

// What a first look at an image tells, without decoding its pixels;
// nullopt with `error` set, in words of its own ("65,535 pixels wide; at
// most 16,000", "the file ends early"), when it cannot be converted.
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
// 256 colours mapped exactly, more quantised; nullopt with `error` set as
// LookAtImage sets it when it cannot be decoded or is too large.
std::optional<Conversion> ConvertToEightBitBmp(std::string_view bytes, ImageFormat format,
                                               const ConversionSettings& settings, std::string& error);
