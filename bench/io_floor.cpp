// The least a tree check has to read, done as plainly as possible: every
// model file whole and the first 54 bytes of every bitmap file, one file
// after another, into one buffer. Its time is the floor a check is measured
// against.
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

// Reads up to `limit` bytes of the file; the bytes are only counted.
void ReadFile(const std::string& path, char* buffer, size_t limit, Totals& totals) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd, buffer, limit - got < kBufferSize ? limit - got : kBufferSize);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  totals.bytes += got;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  Totals totals;
  std::vector<std::string> pending{argv[1]};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = folder + "/" + std::string(name);
      if (entry->d_type == DT_DIR) {
        pending.push_back(std::move(path));
      } else if (EndsWithIgnoreCase(name, ".dml")) {
        ReadFile(path, buffer.get(), SIZE_MAX, totals);
        ++totals.models;
      } else if (EndsWithIgnoreCase(name, ".bmp")) {
        ReadFile(path, buffer.get(), kBmpHeaderBytes, totals);
        ++totals.bitmaps;
      }
    }
    ::closedir(dir);
  }
  std::printf("%llu models, %llu bitmaps, %llu bytes read\n", static_cast<unsigned long long>(totals.models),
              static_cast<unsigned long long>(totals.bitmaps), static_cast<unsigned long long>(totals.bytes));
  return 0;
}
