// The memory and speed of the lead indexes that --explain and --json build:
// the near-miss index of the two volume lists and the bitmap files of the
// folders walked, for a list folder and a tree of the benchmark's shape
// (its folders made in memory, so a tree of any size costs no disk).
//
//     brindleck-lead-index-bench LIST_FOLDER [MODELS]
//
// Prints one "figure: value" line per figure. Figures only; nothing here
// passes or fails.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model_check/check_context.h"
#include "facts/fact_finder.h"
#include "model_check/mod_utils.h"
#include "facts/near_miss.h"
#include "facts/walked_bitmaps.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Resident memory now, from /proc/self/statm.
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / kMiB;
}

double PeakMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Digits(unsigned value, int width) {
  std::string text = std::to_string(value);
  return std::string(text.size() < static_cast<size_t>(width) ? width - text.size() : 0, '0') + text;
}

// The entries of one folder of the benchmark tree: 36 shared bitmaps (some
// in capitals), the default mapped bitmaps of half its models, its models
// and their DTS files.
FolderListing MakeFolder(unsigned folder, unsigned models) {
  FolderListing listing;
  const auto add = [&listing](std::string name) {
    std::string upper = modUtils::AsciiUpper(name);
    listing.entries.push_back({std::move(name), std::move(upper)});
  };
  for (unsigned k = 0; k < 36; ++k) {
    const std::string name = "tex" + Digits(k, 3) + ".bmp";
    add((folder + k) % 10 == 0 ? modUtils::AsciiUpper(name) : name);
  }
  const std::string tag = Digits(folder, 3);
  for (unsigned m = 0; m < models; ++m) {
    const std::string stem = std::string(1, static_cast<char>('A' + m % 26)) + "B" + Digits(m % 100, 2) + "1" + tag;
    add(stem + ".DML");
    add(stem.substr(0, 4) + "8" + stem.substr(5) + ".DTS");
    if (m % 2 == 0) {
      add("03" + stem.substr(2, 2) + "1004.bmp");
      add("03" + stem.substr(2, 2) + "1704.bmp");
    }
  }
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const auto& a, const auto& b) { return a.upper != b.upper ? a.upper < b.upper : a.name < b.name; });
  return listing;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LIST_FOLDER [MODELS]\n", argv[0]);
    return 2;
  }
  const std::string lists_folder = argv[1];
  const unsigned models = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 200000;
  constexpr unsigned kModelsPerFolder = 50;

  VolumeLists lists;
  lists.strRBVol = ReadWhole(lists_folder + "/rbvol.txt");
  lists.strPatchVol = ReadWhole(lists_folder + "/3dpatchvol.txt");
  const double start_resident = ResidentMiB();

  // 1. The near-miss index of the lists.
  auto start = std::chrono::steady_clock::now();
  NearMissIndex index;
  IndexListedNames(lists, index);
  const double build_seconds = SecondsSince(start);
  const double list_resident = ResidentMiB();

  // 2. The bitmap files of every folder of the tree, walked one by one.
  start = std::chrono::steady_clock::now();
  WalkedBitmaps walked;
  const unsigned folders = (models + kModelsPerFolder - 1) / kModelsPerFolder;
  for (unsigned f = 0; f < folders; ++f) {
    walked.AddFolder("tree/g" + Digits(f / 10, 2) + "/f" + Digits(f, 3) + "/", MakeFolder(f, kModelsPerFolder));
  }
  const double walk_seconds = SecondsSince(start);
  const double walked_resident = ResidentMiB();

  // 3. Look-ups: near misses of names a list nearly holds, and the folders
  // of a shared bitmap.
  constexpr int kLookups = 10000;
  size_t found = 0;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLookups; ++i) {
    const std::string name = "vol" + Digits(static_cast<unsigned>(i * 7919) % 120000, 5) + ".bnp";
    found += index.Find(name, 2, 4).size();
  }
  const double find_seconds = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLookups; ++i) {
    found += walked.Nearest("tex" + Digits(static_cast<unsigned>(i) % 40, 3) + ".bmp", "tree/g05/f050/", 6,
                            [](std::string_view) { return false; }).size();
  }
  const double nearest_seconds = SecondsSince(start);

  const double list_bytes = static_cast<double>(index.MemoryBytes()) / kMiB;
  const double walked_bytes = static_cast<double>(walked.MemoryBytes()) / kMiB;
  std::printf("list names indexed: %zu\n", index.size());
  std::printf("folders walked: %u (%u models)\n", folders, models);
  std::printf("near-miss index of the lists: %.1f MiB (resident growth %.1f MiB), built in %.0f ms\n", list_bytes,
              list_resident - start_resident, build_seconds * 1000);
  std::printf("bitmap files of the folders walked: %.1f MiB (resident growth %.1f MiB), %.0f ms\n", walked_bytes,
              walked_resident - list_resident, walk_seconds * 1000);
  std::printf("lead indexes together: %.1f MiB\n", list_bytes + walked_bytes);
  std::printf("peak resident memory of this program: %.1f MiB (lists %.1f MiB)\n", PeakMiB(),
              static_cast<double>(lists.strRBVol.size() + lists.strPatchVol.size()) / kMiB);
  std::printf("near-miss look-up, first 4 within 2 edits: %.1f us\n", find_seconds * 1e6 / kLookups);
  std::printf("walked-folder look-up, nearest 6: %.1f us\n", nearest_seconds * 1e6 / kLookups);
  std::printf("(%zu found)\n", found);
  return 0;
}
