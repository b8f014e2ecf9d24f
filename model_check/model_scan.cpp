#include "model_check/model_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "model_check/mod_utils.h"
#include "platform/bytes.h"
#include "platform/file_system.h"

namespace {

constexpr size_t kSuffixLength = 4;  // ".bmp"
constexpr size_t kPieceSize = size_t{1} << 20;

// ".bmp" in any case; `p` has four bytes.
bool SuffixAt(const char* p) {
  return p[0] == '.' && (p[1] | 0x20) == 'b' && (p[2] | 0x20) == 'm' && (p[3] | 0x20) == 'p';
}

// Scans a file as a sequence of pieces. Each piece after the first starts
// with the last three bytes of the one before, so a suffix that straddles two
// pieces is seen whole exactly once.
class NameScanner {
 public:
  // `hold_up_to`: bytes of names held before the scan only counts them.
  explicit NameScanner(uint64_t hold_up_to = UINT64_MAX) : hold_up_to_(hold_up_to) {}

  // `fetch` gives the bytes [from, to) of the file, for a name that began in
  // an earlier piece; nullopt when they cannot be read.
  template <typename Fetch>
  bool Scan(const char* piece, size_t length, uint64_t base, Fetch fetch) {
    size_t pos = 0;
    size_t zero_scanned = 0;  // bytes [0, zero_scanned) are searched for zeros
    while (pos + kSuffixLength <= length) {
      const auto* dot = static_cast<const char*>(std::memchr(piece + pos, '.', length - kSuffixLength + 1 - pos));
      if (dot == nullptr) break;
      const auto at = static_cast<size_t>(dot - piece);
      pos = at + 1;
      if (!SuffixAt(dot)) continue;
      NoteZeros(piece, zero_scanned, at, base);
      zero_scanned = at + kSuffixLength;
      name_bytes_ += base + at + kSuffixLength - name_start_;
      if (name_bytes_ > hold_up_to_) {
        // Counting only: what is held is no longer needed.
        std::vector<std::string>().swap(names_);
        pos = at + kSuffixLength;
        continue;
      }
      std::string name;
      if (name_start_ >= base) {
        name.assign(piece + (name_start_ - base), piece + at + kSuffixLength);
      } else {
        std::optional<std::string> earlier = fetch(name_start_, base);
        if (!earlier) return false;
        name = std::move(*earlier);
        name.append(piece, at + kSuffixLength);
      }
      modUtils::AsciiLowerInPlace(name);
      names_.push_back(std::move(name));
      pos = at + kSuffixLength;
    }
    // The last three bytes come again at the start of the next piece.
    const size_t kept = length < kSuffixLength - 1 ? length : kSuffixLength - 1;
    NoteZeros(piece, zero_scanned, length - kept, base);
    return true;
  }

  std::vector<std::string> TakeNames() { return std::move(names_); }
  // Bytes of all the names found, held or counted.
  uint64_t name_bytes() const { return name_bytes_; }
  bool counted_only() const { return name_bytes_ > hold_up_to_; }

 private:
  // A name starts right after the last zero byte before its suffix.
  void NoteZeros(const char* piece, size_t from, size_t to, uint64_t base) {
    if (to <= from) return;
    if (const char* zero = FindLastByte(piece + from, '\0', to - from)) {
      name_start_ = base + static_cast<uint64_t>(zero - piece) + 1;
    }
  }

  const uint64_t hold_up_to_;
  uint64_t name_start_ = 0;
  uint64_t name_bytes_ = 0;
  std::vector<std::string> names_;
};

// The scan of an open file; `hold_up_to` as for NameScanner.
std::optional<NameScanner> ScanOpenFile(OpenFile& file, uint64_t hold_up_to);

}  // namespace

std::vector<std::string> ScanBmpNames(std::string_view bytes) {
  NameScanner scanner;
  scanner.Scan(bytes.data(), bytes.size(), 0, [](uint64_t, uint64_t) { return std::optional<std::string>(); });
  return scanner.TakeNames();
}

void NameLimit::Exceeded(const std::string& path) {
  const std::lock_guard lock(mutex_);
  if (!first_) first_ = path;
}

std::optional<std::string> NameLimit::FirstExceeded() const {
  const std::lock_guard lock(mutex_);
  return first_;
}

ScannedModel ScanModel(const std::string& path, FileSystem& fs, NameLimit* limit) {
  ScannedModel scanned;
  const std::unique_ptr<OpenFile> file = fs.OpenRegularFile(path, scanned.read_error);
  if (!file) {
    // The system refuses to open a socket with ENXIO.
    if (scanned.read_error == ENXIO || scanned.read_error == 0) scanned.read_error = kNotRegularFileError;
    return scanned;
  }
  const uint64_t hold_up_to = limit != nullptr ? std::min(limit->limit(), limit->held()) : UINT64_MAX;
  std::optional<NameScanner> scanner = ScanOpenFile(*file, hold_up_to);
  if (scanner && scanner->counted_only()) {
    if (scanner->name_bytes() > limit->limit()) {
      limit->Exceeded(path);
      return scanned;
    }
    // Within the limit after all: the report needs every name.
    scanner.reset();
    if (std::optional<NameScanner> again = ScanOpenFile(*file, UINT64_MAX)) scanner.emplace(std::move(*again));
  }
  // A read that fails after the file opened (a bad sector, a file cut short
  // while it is read) leaves the model as unread as one that never opened.
  if (!scanner) {
    scanned.read_error = EIO;
    return scanned;
  }
  scanned.names = scanner->TakeNames();
  return scanned;
}

std::vector<std::string> ScanModelFile(const std::string& path, FileSystem& fs, NameLimit* limit) {
  return ScanModel(path, fs, limit).names;
}

namespace {

std::optional<NameScanner> ScanOpenFile(OpenFile& file, uint64_t hold_up_to) {
  const auto fetch = [&file](uint64_t from, uint64_t to) -> std::optional<std::string> {
    std::string bytes(static_cast<size_t>(to - from), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
      const auto n = file.ReadAt(from + got, bytes.data() + got, bytes.size() - got);
      if (!n || *n == 0) return std::nullopt;
      got += *n;
    }
    return bytes;
  };

  // One buffer per thread, kept for the next file: a fresh megabyte per model
  // would cost more to clear and fault in than the model costs to read.
  thread_local const std::unique_ptr<char[]> buffer(new char[kPieceSize]);
  const std::span<char> piece(buffer.get(), kPieceSize);

  NameScanner scanner(hold_up_to);
  size_t carried = 0;  // bytes at the front of `piece` kept from the last one
  uint64_t base = 0;   // file offset of piece[0]
  for (;;) {
    const auto n = file.ReadAt(base + carried, piece.data() + carried, piece.size() - carried);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    const size_t length = carried + *n;
    if (!scanner.Scan(piece.data(), length, base, fetch)) return std::nullopt;
    carried = length < kSuffixLength - 1 ? length : kSuffixLength - 1;
    std::memmove(piece.data(), piece.data() + length - carried, carried);
    base += length - carried;
  }
  return scanner;
}

}  // namespace
