#include "mend/image_conversion.h"

#include <Magick++.h>

#include <array>
#include <exception>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mend/image_headers.h"
#include "model_check/bitmap_formats.h"
#include "model_check/mod_utils.h"

namespace {

constexpr const char* kUnreadable = "the decoder cannot read it";
constexpr const char* kTooLargeToDecode = "too large for the decoder's limits";

void StartMagick() {
  static std::once_flag started;
  std::call_once(started, [] {
    Magick::InitializeMagick(nullptr);
    // One thread: images are small, and a pool of threads spinning beside
    // the other work of a busy machine costs more than it gains.
    Magick::ResourceLimits::thread(1);
    // No pixel cache on disk: nothing is written but the planned files.
    Magick::ResourceLimits::disk(0);
    // Our bounds where the system's are higher or none; a lower one of the
    // system's stays, as ImageMagick only ever lowers a limit.
    Magick::ResourceLimits::width(kMaxImageSide);
    Magick::ResourceLimits::height(kMaxImageSide);
    // Converting holds an image twice over at once (laid over black, or
    // given its palette of indexes), each pixel cache counting its pixels.
    Magick::ResourceLimits::area(2 * kMaxImagePixels);
    Magick::ResourceLimits::memory(kMaxDecoderMemory);
    // One image is read of any file; a coder that reads on past it stops.
    Magick::ResourceLimits::listLength(16);
  });
}

// The coder's name: the one Magick++ is told to use, never one it guesses.
const char* CoderOf(ImageFormat format) {
  switch (format) {
    case ImageFormat::kBmp: return "BMP";
    case ImageFormat::kPng: return "PNG";
    case ImageFormat::kJpeg: return "JPEG";
    case ImageFormat::kGif: return "GIF";
    case ImageFormat::kPcx: return "PCX";
    case ImageFormat::kTiff: return "TIFF";
    case ImageFormat::kTga: return "TGA";
  }
  return "";
}

uint8_t Byte(std::string_view bytes, size_t at) { return at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0; }

bool LooksLikeTga(std::string_view bytes) {
  if (bytes.size() < 18) return false;
  const uint8_t colour_map = Byte(bytes, 1);
  const uint8_t type = Byte(bytes, 2);
  const uint8_t bits = Byte(bytes, 16);
  return colour_map <= 1 && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) &&
         (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32);
}

// Reads the first image of `bytes` with the coder of `format` only: the
// name "CODER:" tells ImageMagick the coder is given, and not to guess one
// from the bytes.
void ReadImage(Magick::Image& image, std::string_view bytes, ImageFormat format, bool ping) {
  image.quiet(true);
  // A BMP is one image to its coder, which refuses any bytes past the size
  // its header gives; and told of a range, its look stops before it learns
  // of an alpha channel.
  if (format != ImageFormat::kBmp) {
    image.subImage(0);
    image.subRange(1);
  }
  image.magick(CoderOf(format));
  image.fileName(std::string(CoderOf(format)) + ":");
  const Magick::Blob blob(bytes.data(), bytes.size());
  if (ping) {
    image.ping(blob);
  } else {
    image.read(blob);
  }
}

// Why the decoder gave up, in words of our own: its messages speak of its
// own workings.
std::string DecoderFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Magick::ErrorResourceLimit&) {
    return kTooLargeToDecode;
  } catch (const Magick::ErrorCache&) {
    return kTooLargeToDecode;
  } catch (const Magick::ErrorCorruptImage&) {
    return "the file is damaged";
  } catch (const std::bad_alloc&) {
    return "there is not enough memory to decode it";
  } catch (...) {
  }
  return kUnreadable;
}

// The image as the decoder sees it, without its pixels: judged first from
// the file's own header, then from what the decoder finds in
// `decoder_bytes`; nullopt with `error` set when either refuses it.
std::optional<ImageLook> Look(std::string_view bytes, std::string_view decoder_bytes, ImageFormat format,
                              std::string& error) {
  if (auto refusal = HeaderRefusal(ReadImageHeader(bytes, format))) {
    error = std::move(*refusal);
    return std::nullopt;
  }
  try {
    Magick::Image image;
    ReadImage(image, decoder_bytes, format, true);
    // An image the decoder would not take (quietly: its warnings are not
    // thrown) is left empty.
    if (image.columns() == 0 || image.rows() == 0) {
      error = kUnreadable;
      return std::nullopt;
    }
    const ImageHeader found{static_cast<int64_t>(image.columns()), static_cast<int64_t>(image.rows()), false};
    if (auto refusal = HeaderRefusal(found)) {
      error = std::move(*refusal);
      return std::nullopt;
    }
    return ImageLook{static_cast<int32_t>(image.columns()), static_cast<int32_t>(image.rows()), image.matte()};
  } catch (...) {
    error = DecoderFailure(std::current_exception());
  }
  return std::nullopt;
}

uint32_t Key(Rgb c) { return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue; }

// The image's pixels as red, green, blue bytes, top row first.
std::vector<uint8_t> RgbPixels(Magick::Image& image, size_t width, size_t height) {
  std::vector<uint8_t> pixels(width * height * 3);
  image.write(0, 0, width, height, "RGB", Magick::CharPixel, pixels.data());
  return pixels;
}

// The palette and indexes of pixels that hold at most 256 colours, the
// colours in the order first met; false when they hold more.
bool IndexExactly(const std::vector<uint8_t>& pixels, IndexedImage& out) {
  std::unordered_map<uint32_t, uint8_t> index_of;
  out.palette.clear();
  out.indexes.resize(pixels.size() / 3);
  for (size_t i = 0; i < out.indexes.size(); ++i) {
    const Rgb colour{pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]};
    const auto [slot, added] = index_of.emplace(Key(colour), static_cast<uint8_t>(out.palette.size()));
    if (added) {
      if (out.palette.size() == kPaletteSize) return false;
      out.palette.push_back(colour);
    }
    out.indexes[i] = slot->second;
  }
  return true;
}

// Each pixel as the index of the nearest colour of `palette`.
void IndexByPalette(const std::vector<uint8_t>& pixels, const Palette& palette, IndexedImage& out) {
  std::unordered_map<uint32_t, uint8_t> index_of;
  out.palette = palette;
  out.indexes.resize(pixels.size() / 3);
  for (size_t i = 0; i < out.indexes.size(); ++i) {
    const Rgb colour{pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]};
    const auto found = index_of.find(Key(colour));
    if (found != index_of.end()) {
      out.indexes[i] = found->second;
      continue;
    }
    size_t best = 0;
    int best_distance = 1 << 30;
    for (size_t p = 0; p < palette.size(); ++p) {
      const int dr = colour.red - palette[p].red;
      const int dg = colour.green - palette[p].green;
      const int db = colour.blue - palette[p].blue;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance) {
        best = p;
        best_distance = distance;
      }
    }
    index_of.emplace(Key(colour), static_cast<uint8_t>(best));
    out.indexes[i] = static_cast<uint8_t>(best);
  }
}

}  // namespace

std::optional<ImageFormat> ImageFormatOf(std::string_view bytes, std::string_view name) {
  if (bytes.starts_with("BM")) return ImageFormat::kBmp;
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return ImageFormat::kPng;
  if (bytes.starts_with("\xFF\xD8\xFF")) return ImageFormat::kJpeg;
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return ImageFormat::kGif;
  if (bytes.starts_with(std::string_view("II*\0", 4)) || bytes.starts_with(std::string_view("MM\0*", 4))) {
    return ImageFormat::kTiff;
  }
  // Manufacturer 10, a known version, run-length encoding.
  if (Byte(bytes, 0) == 0x0A && Byte(bytes, 1) <= 5 && Byte(bytes, 1) != 1 && Byte(bytes, 2) == 1 &&
      bytes.size() > 128) {
    return ImageFormat::kPcx;
  }
  if (modUtils::AsciiUpper(name).ends_with(".TGA") && LooksLikeTga(bytes)) return ImageFormat::kTga;
  return std::nullopt;
}

std::string_view ImageFormatText(ImageFormat format) { return CoderOf(format); }

std::optional<ImageLook> LookAtImage(std::string_view bytes, ImageFormat format, std::string& error) {
  StartMagick();
  const std::optional<std::string> pixel_bytes = PixelBytesOnly(bytes, format);
  return Look(bytes, pixel_bytes ? *pixel_bytes : bytes, format, error);
}

std::optional<Conversion> ConvertToEightBitBmp(std::string_view bytes, ImageFormat format,
                                               const ConversionSettings& settings, std::string& error) {
  StartMagick();
  const std::optional<std::string> pixel_bytes = PixelBytesOnly(bytes, format);
  const std::string_view decoder_bytes = pixel_bytes ? *pixel_bytes : bytes;
  const std::optional<ImageLook> look = Look(bytes, decoder_bytes, format, error);
  if (!look) return std::nullopt;
  try {
    Magick::Image image;
    ReadImage(image, decoder_bytes, format, false);
    const size_t width = image.columns();
    const size_t height = image.rows();
    if (width != static_cast<size_t>(look->width) || height != static_cast<size_t>(look->height)) {
      error = kUnreadable;
      return std::nullopt;
    }
    // A TGA's rows may run bottom up or right to left: ImageMagick keeps them
    // as stored and says so in the orientation, which a flip undoes.
    if (format == ImageFormat::kTga) image.autoOrient();
    Conversion conversion;
    conversion.width = static_cast<int32_t>(image.columns());
    conversion.height = static_cast<int32_t>(image.rows());
    if (image.matte()) {
      // Laid over black: what the game shows where nothing is drawn.
      Magick::Image base(Magick::Geometry(image.columns(), image.rows()), Magick::Color("black"));
      base.quiet(true);
      base.composite(image, 0, 0, Magick::OverCompositeOp);
      image = base;
      conversion.alpha_flattened = true;
    }
    image.type(Magick::TrueColorType);
    IndexedImage indexed;
    indexed.width = conversion.width;
    indexed.height = conversion.height;
    std::vector<uint8_t> pixels = RgbPixels(image, width, height);
    if (settings.palette != nullptr) {
      // Drawn with the palette given: ImageMagick maps, dithering as asked.
      Magick::Image colours;
      colours.quiet(true);
      std::vector<uint8_t> row;
      for (const Rgb& c : *settings.palette) row.insert(row.end(), {c.red, c.green, c.blue});
      colours.read(settings.palette->size(), 1, "RGB", Magick::CharPixel, row.data());
      image.map(colours, settings.dither);
      pixels = RgbPixels(image, width, height);
      IndexByPalette(pixels, *settings.palette, indexed);
      conversion.exact = false;
    } else if (IndexExactly(pixels, indexed)) {
      conversion.exact = true;
    } else {
      image.quantizeColors(kPaletteSize);
      image.quantizeDither(settings.dither);
      if (settings.dither) image.quantizeDitherMethod(Magick::FloydSteinbergDitherMethod);
      image.quantize();
      pixels = RgbPixels(image, width, height);
      if (!IndexExactly(pixels, indexed)) {
        error = "more than 256 colours remain after quantising";
        return std::nullopt;
      }
    }
    std::optional<std::string> bmp = EightBitBmpBytes(indexed);
    if (!bmp) {
      error = "the image's size leaves the BMP header's range";
      return std::nullopt;
    }
    conversion.bmp = std::move(*bmp);
    return conversion;
  } catch (...) {
    error = DecoderFailure(std::current_exception());
  }
  return std::nullopt;
}
