// Finding the bitmap names of a model file without holding the file: the
// names ExtractBmpNames gives on the file's lower-cased bytes, ".bmp" as the
// suffix and the zero byte as the delimiter.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FileSystem;

// The most bytes of bitmap names one model may give. Names run back to the
// last zero byte before them, so a model without zero bytes gives names
// whose total grows with the square of its size: past this the report could
// not be read by anyone, and holding it would exhaust the machine.
inline constexpr uint64_t kModelNamesLimit = uint64_t{1} << 30;

// Where scans say that a model's names passed the limit; scans on several
// threads may share one.
class NameLimit {
 public:
  // Names are held as a scan finds them up to `held` bytes; past that the
  // scan only counts them, and scans again for them once it knows they are
  // within the limit.
  explicit NameLimit(uint64_t limit = kModelNamesLimit, uint64_t held = uint64_t{64} << 20)
      : limit_(limit), held_(held) {}
  uint64_t limit() const { return limit_; }
  uint64_t held() const { return held_; }
  // Keeps the first model that passed it.
  void Exceeded(const std::string& path);
  std::optional<std::string> FirstExceeded() const;

 private:
  const uint64_t limit_;
  const uint64_t held_;
  mutable std::mutex mutex_;
  std::optional<std::string> first_;
};

// The names in `bytes`, lower-cased, in order.
std::vector<std::string> ScanBmpNames(std::string_view bytes);

// What a scan of a model file gives: its names, or why it could not be read.
struct ScannedModel {
  std::vector<std::string> names;
  int read_error = 0;  // the errno of a file that could not be opened or read; 0 when it could
  bool operator==(const ScannedModel&) const = default;
};

// The names in the file at `path`, read in pieces so that a file of any
// size is scanned in bounded memory; no names when the file cannot be opened
// or read (`read_error` says why), and when its names pass `limit` (which is
// then told).
ScannedModel ScanModel(const std::string& path, FileSystem& fs, NameLimit* limit = nullptr);

// ScanModel's names alone.
std::vector<std::string> ScanModelFile(const std::string& path, FileSystem& fs, NameLimit* limit = nullptr);
