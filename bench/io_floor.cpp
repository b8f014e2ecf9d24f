// The least a tree check has to ask of the system, done as plainly as
// possible on one thread: each folder listed once with getdents64 and its
// entry types taken from the listing, each file opened relative to its
// folder's descriptor, every model file read whole into one buffer and the
// first 54 bytes of every bitmap file read with one pread. Its time is the
// floor a check is measured against.
//
//     brindleck-io-floor DIR

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;
constexpr size_t kBmpHeaderBytes = 54;

bool EndsWithIgnoreCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = name[name.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != suffix[i]) return false;
  }
  return true;
}

struct Totals {
  uint64_t models = 0;
  uint64_t bitmaps = 0;
  uint64_t bytes = 0;
};

// Reads the whole file; the bytes are only counted.
void ReadWhole(int folder, const char* name, char* buffer, Totals& totals) {
  const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, kBufferSize);
    if (n <= 0) break;
    totals.bytes += static_cast<uint64_t>(n);
  }
  ::close(fd);
}

void ReadHeader(int folder, const char* name, char* buffer, Totals& totals) {
  const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t n = ::pread(fd, buffer, kBmpHeaderBytes, 0);
  if (n > 0) totals.bytes += static_cast<uint64_t>(n);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  alignas(dirent64) static char listing[32768];
  Totals totals;
  std::vector<std::string> pending{argv[1]};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) continue;
    for (;;) {
      const ssize_t got = ::getdents64(dir, listing, sizeof listing);
      if (got <= 0) break;
      for (size_t at = 0; at < static_cast<size_t>(got);) {
        const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
        at += entry->d_reclen;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (entry->d_type == DT_DIR) {
          pending.push_back(folder + "/" + std::string(name));
        } else if (EndsWithIgnoreCase(name, ".dml")) {
          ReadWhole(dir, entry->d_name, buffer.get(), totals);
          ++totals.models;
        } else if (EndsWithIgnoreCase(name, ".bmp")) {
          ReadHeader(dir, entry->d_name, buffer.get(), totals);
          ++totals.bitmaps;
        }
      }
    }
    ::close(dir);
  }
  std::printf("%llu models, %llu bitmaps, %llu bytes read\n", static_cast<unsigned long long>(totals.models),
              static_cast<unsigned long long>(totals.bitmaps), static_cast<unsigned long long>(totals.bytes));
  return 0;
}
