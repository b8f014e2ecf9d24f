// The inner pieces of a check, timed one by one: name extraction from a
// model, the two bitmap header tests, a volume-list look-up and the assembly
// of a large report. Figures only; nothing here passes or fails.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "runs/report_freshness.h"
#include "report/shown_lines.h"
#include "report/shown_report.h"
#include "model_check/bitmap_formats.h"
#include "platform/file_system.h"
#include "model_check/mod_utils.h"
#include "model_check/model_scan.h"
#include "model_check/vol_list_index.h"

namespace {

// A fixed sequence of pseudo-random numbers (splitmix64), so every run
// times the same bytes.
class Sequence {
 public:
  explicit Sequence(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_;
};

// A model file of `size` bytes: geometry-like binary bytes (about one in
// five zero, "." now and then) with a zero-delimited bitmap name every
// `spacing` bytes.
std::string MakeModel(size_t size, size_t spacing) {
  Sequence random(7);
  std::string bytes;
  bytes.reserve(size + 64);
  size_t next_name = 64;
  int name_index = 0;
  while (bytes.size() < size) {
    if (bytes.size() >= next_name) {
      bytes += '\0';
      bytes += "tex" + std::to_string(name_index % 400) + (name_index % 3 == 0 ? ".BMP" : ".bmp");
      ++name_index;
      bytes += '\0';
      next_name += spacing;
      continue;
    }
    const auto byte = static_cast<unsigned char>(random.Next());
    // No ".bmp" by chance: a "." is never followed by "b" here.
    if (byte < 52) {
      bytes += '\0';
    } else if (byte == 'b' || byte == 'B') {
      bytes += 'c';
    } else {
      bytes += static_cast<char>(byte);
    }
  }
  return bytes;
}

// A folder under the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brindleck-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (path_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::filesystem::path path_;
};

const ScratchFolder& Scratch() {
  static const ScratchFolder folder;
  return folder;
}

// ---------------------------------------------------------------------------
// Name extraction

constexpr size_t kModelSize = size_t{1} << 20;

void BM_ScanBmpNames_1MiBModelInMemory(benchmark::State& state) {
  const std::string model = MakeModel(kModelSize, static_cast<size_t>(state.range(0)));
  size_t names = 0;
  for (auto _ : state) {
    const std::vector<std::string> found = ScanBmpNames(model);
    names = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * model.size()));
  state.counters["names"] = static_cast<double>(names);
}
BENCHMARK(BM_ScanBmpNames_1MiBModelInMemory)->ArgName("name_every")->Arg(4096)->Arg(256);

void BM_ScanModelFile_1MiBModelOnDisk(benchmark::State& state) {
  const std::string model = MakeModel(kModelSize, 4096);
  const std::string path = Scratch().Write("model.dml", model);
  PosixFileSystem fs;
  for (auto _ : state) {
    const std::vector<std::string> found = ScanModelFile(path, fs);
    benchmark::DoNotOptimize(found.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * model.size()));
}
BENCHMARK(BM_ScanModelFile_1MiBModelOnDisk);

// ---------------------------------------------------------------------------
// The two header tests: the rules alone, and on a file

template <size_t N>
std::array<uint8_t, N> HeaderOf(const std::string& bytes) {
  std::array<uint8_t, N> header{};
  for (size_t i = 0; i < N && i < bytes.size(); ++i) header[i] = static_cast<uint8_t>(bytes[i]);
  return header;
}

void PutLe16(std::string& bytes, int32_t value) {
  for (int i = 0; i < 2; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutLe32(std::string& bytes, int64_t value) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A valid 8-bit BMP of width x height with a full palette.
std::string MakeBmp(int32_t width, int32_t height) {
  const int32_t row = (width + 3) / 4 * 4;
  const int32_t offset = 54 + 256 * 4;
  const int32_t size = offset + row * height;
  std::string bytes = "BM";
  PutLe32(bytes, size);
  PutLe32(bytes, 0);
  PutLe32(bytes, offset);
  PutLe32(bytes, 40);
  PutLe32(bytes, width);
  PutLe32(bytes, height);
  PutLe16(bytes, 1);
  PutLe16(bytes, 8);
  for (int i = 0; i < 6; ++i) PutLe32(bytes, i == 1 ? row * height : 0);
  bytes.resize(static_cast<size_t>(size), '\0');
  return bytes;
}

// A valid PBMP of width x height.
std::string MakePbmp(int32_t width, int32_t height) {
  const int32_t data_size = (width + 3) / 4 * 4 * height;
  std::string bytes = "PBMP";
  PutLe32(bytes, data_size + 32);
  bytes += "head";
  for (const int32_t value : {20, 2, width, height, 8, 8}) PutLe32(bytes, value);
  bytes += "data";
  PutLe32(bytes, data_size);
  bytes.resize(bytes.size() + static_cast<size_t>(data_size) + 12, '\0');
  return bytes;
}

void BM_BmpHeaderIsValid(benchmark::State& state) {
  const std::string bmp = MakeBmp(64, 64);
  const auto header = HeaderOf<kBmpHeaderSize>(bmp);
  const auto size = static_cast<int64_t>(bmp.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(header);
    benchmark::DoNotOptimize(BmpHeaderIsValid(header, size));
  }
}
BENCHMARK(BM_BmpHeaderIsValid);

void BM_PbmpHeaderIsValid(benchmark::State& state) {
  const std::string pbmp = MakePbmp(64, 64);
  const auto header = HeaderOf<kPbmpHeaderSize>(pbmp);
  const auto size = static_cast<int64_t>(pbmp.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(header);
    benchmark::DoNotOptimize(PbmpHeaderIsValid(header, size));
  }
}
BENCHMARK(BM_PbmpHeaderIsValid);

void BM_IsValidBmp_FileOnDisk(benchmark::State& state) {
  const std::string path = Scratch().Write("valid.bmp", MakeBmp(64, 64));
  PosixFileSystem fs;
  for (auto _ : state) benchmark::DoNotOptimize(IsValidBmp(path, fs));
}
BENCHMARK(BM_IsValidBmp_FileOnDisk);

void BM_IsPhoenixBmp_FileOnDisk(benchmark::State& state) {
  const std::string path = Scratch().Write("phoenix.bmp", MakePbmp(64, 64));
  PosixFileSystem fs;
  for (auto _ : state) benchmark::DoNotOptimize(IsPhoenixBmp(path, fs));
}
BENCHMARK(BM_IsPhoenixBmp_FileOnDisk);

// ---------------------------------------------------------------------------
// Volume-list look-up

// A list text of `count` names in the lists' own form, ",,name,,name,,".
std::string MakeList(int64_t count) {
  std::string text = ",,";
  char name[32];
  for (int64_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "vol%06lld.bmp,,", static_cast<long long>(i));
    text += name;
  }
  return text;
}

// The names looked up: half of them listed, spread over the whole list,
// half of them not.
std::vector<std::string> Probes(int64_t count) {
  std::vector<std::string> probes;
  char name[32];
  for (int i = 0; i < 64; ++i) {
    std::snprintf(name, sizeof name, i % 2 == 0 ? "vol%06lld.bmp" : "gone%06lld.bmp",
                  static_cast<long long>(count * i / 64));
    probes.emplace_back(name);
  }
  return probes;
}

void BM_VolListIndexLookup(benchmark::State& state) {
  const std::string list = MakeList(state.range(0));
  VolListIndex index(list);
  const std::vector<std::string> probes = Probes(state.range(0));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.Contains(probes[next]));
    next = (next + 1) % probes.size();
  }
}
BENCHMARK(BM_VolListIndexLookup)->ArgName("names")->Arg(1000)->Arg(10000)->Arg(100000);

// The plain search the index replaces, for comparison.
void BM_InVolListTextSearch(benchmark::State& state) {
  const std::string list = MakeList(state.range(0));
  const std::vector<std::string> probes = Probes(state.range(0));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(modUtils::InVolList(probes[next], list));
    next = (next + 1) % probes.size();
  }
}
BENCHMARK(BM_InVolListTextSearch)->ArgName("names")->Arg(1000)->Arg(100000);

// Made once per run, on the first look-up.
void BM_VolListIndexBuild(benchmark::State& state) {
  const std::string list = MakeList(state.range(0));
  for (auto _ : state) {
    const VolListIndex index(list);
    benchmark::DoNotOptimize(&index);
  }
}
BENCHMARK(BM_VolListIndexBuild)->ArgName("names")->Arg(100000)->Unit(benchmark::kMillisecond);

// Names that hold commas, against lists of about 100 MB: before the index
// knew segments these searched the whole text, each time they were asked.

constexpr int64_t kLargeListEntries = 6'000'000;
constexpr int kCommaNames = 2000;

// About 100 MB: "vol0000000.bmp" entries, every 50th one "set0000000,a.bmp".
const std::string& LargeList() {
  static const std::string text = [] {
    std::string list = ",,";
    list.reserve(static_cast<size_t>(kLargeListEntries) * 17);
    char name[40];
    for (int64_t i = 0; i < kLargeListEntries; ++i) {
      std::snprintf(name, sizeof name, i % 50 == 0 ? "set%07lld,a.bmp,," : "vol%07lld.bmp,,",
                    static_cast<long long>(i));
      list += name;
    }
    return list;
  }();
  return text;
}

// Names spread over the list, in five kinds by turn: an entry holding a
// comma; two neighbouring entries as one name (listed); two entries that are
// not neighbours; an entry with a comma before it; a name of two pieces
// neither of which is listed.
std::vector<std::string> CommaNames() {
  std::vector<std::string> names;
  char name[80];
  for (int i = 0; i < kCommaNames; ++i) {
    const auto at = static_cast<long long>(kLargeListEntries / kCommaNames * i + 1);
    switch (i % 5) {
      case 0:
        std::snprintf(name, sizeof name, "set%07lld,a.bmp", at / 50 * 50);
        break;
      case 1:
        std::snprintf(name, sizeof name, "vol%07lld.bmp,,vol%07lld.bmp", at, at + 1);
        break;
      case 2:
        std::snprintf(name, sizeof name, "vol%07lld.bmp,,vol%07lld.bmp", at, at + 2);
        break;
      case 3:
        std::snprintf(name, sizeof name, ",vol%07lld.bmp", at);
        break;
      default:
        std::snprintf(name, sizeof name, "gone%07lld.bmp,,x.bmp", at);
        break;
    }
    names.emplace_back(name);
  }
  return names;
}

// About 100 MB of 16 entries over and over, every 7th joined by three
// commas: every segment repeats, so a name of several of them has no
// segment that places it.
const std::string& RepeatedList() {
  static const std::string text = [] {
    std::string list = ",,";
    list.reserve(size_t{100} << 20);
    char name[40];
    for (int64_t i = 0; list.size() < (size_t{100} << 20); ++i) {
      std::snprintf(name, sizeof name, i % 7 == 6 ? "rep%02lld.bmp,,," : "rep%02lld.bmp,,",
                    static_cast<long long>(i % 16));
      list += name;
    }
    return list;
  }();
  return text;
}

// Two or three neighbouring entries as one name, some with a comma before
// or after, about half of them listed.
std::vector<std::string> RepeatedCommaNames() {
  std::vector<std::string> names;
  char name[80];
  for (int i = 0; i < kCommaNames; ++i) {
    const int a = i % 16;
    const int b = (a + 1 + i / 16 % 2) % 16;
    switch (i % 4) {
      case 0:
        std::snprintf(name, sizeof name, "rep%02d.bmp,,rep%02d.bmp", a, b);
        break;
      case 1:
        std::snprintf(name, sizeof name, ",rep%02d.bmp,,rep%02d.bmp", a, b);
        break;
      case 2:
        std::snprintf(name, sizeof name, "rep%02d.bmp,,,rep%02d.bmp,", a, b);
        break;
      default:
        std::snprintf(name, sizeof name, "rep%02d.bmp,,rep%02d.bmp,,rep%02d.bmp", a, b, (b + 1) % 16);
        break;
    }
    names.emplace_back(name);
  }
  return names;
}

// Every name asked once of a new index; the index is built, and asked
// `first` when given, untimed.
void LookUpCommaNames(benchmark::State& state, const std::string& list, const std::vector<std::string>& names,
                      const char* first = nullptr) {
  size_t listed = 0;
  size_t held = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto index = std::make_unique<VolListIndex>(list);
    if (first != nullptr) benchmark::DoNotOptimize(index->Contains(first));
    state.ResumeTiming();
    listed = 0;
    for (const std::string& name : names) listed += index->Contains(name) ? 1 : 0;
    state.PauseTiming();
    held = index->HeldBytes();
    index.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
  state.counters["names"] = static_cast<double>(names.size());
  state.counters["listed"] = static_cast<double>(listed);
  state.counters["list_MB"] = static_cast<double>(list.size()) / 1e6;
  state.counters["index_MB"] = static_cast<double>(held) / 1e6;
}

void BM_VolListCommaNames_100MBList(benchmark::State& state) { LookUpCommaNames(state, LargeList(), CommaNames()); }
BENCHMARK(BM_VolListCommaNames_100MBList)->Iterations(3)->Unit(benchmark::kMillisecond);

// The first of these names makes the suffix array; that is timed here.
void BM_VolListCommaNames_100MBRepeatedList(benchmark::State& state) {
  LookUpCommaNames(state, RepeatedList(), RepeatedCommaNames());
}
BENCHMARK(BM_VolListCommaNames_100MBRepeatedList)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same names once the suffix array is made (by an untimed name of
// four entries).
void BM_VolListCommaNames_100MBRepeatedListMade(benchmark::State& state) {
  LookUpCommaNames(state, RepeatedList(), RepeatedCommaNames(), "rep00.bmp,,rep01.bmp,,rep02.bmp,,rep03.bmp");
}
BENCHMARK(BM_VolListCommaNames_100MBRepeatedListMade)->Iterations(3)->Unit(benchmark::kMillisecond);

// One comma name asked again and again of the same index.
void BM_VolListCommaNameAskedAgain(benchmark::State& state) {
  VolListIndex index(LargeList());
  const std::string name = "vol0003000.bmp,,vol0003001.bmp";
  for (auto _ : state) benchmark::DoNotOptimize(index.Contains(name));
}
BENCHMARK(BM_VolListCommaNameAskedAgain);

// ---------------------------------------------------------------------------
// Report assembly

void BM_ReportAssembly(benchmark::State& state) {
  const std::vector<clsFolderStatus> records = MakeRecords(state.range(0));
  FakeSurface surface;
  ForBenchmarks(surface);
  ShownReport shown;
  ReportWriter report(surface, surface, {&shown});
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<clsFolderStatus> copies = records;
    state.ResumeTiming();
    report.InitialiseReport();
    for (clsFolderStatus& folder : copies) report.GenerateReport(std::move(folder));
    report.FinaliseReport();
    benchmark::DoNotOptimize(shown.LineCount());
  }
  state.counters["lines"] = static_cast<double>(shown.LineCount());
  state.counters["kept_bytes"] = static_cast<double>(shown.MemoryBytes());
}
BENCHMARK(BM_ReportAssembly)->ArgName("lines")->Arg(100000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The window's find and its view of only problems, on a report as long as
// the 20,000-model tree's (306,000 lines)

constexpr int64_t kWindowReportLines = 306000;

// A text found nowhere: the whole report read, as every search counts its
// matches; and a text found on many lines.
void BM_FindInReport(benchmark::State& state) {
  const ShownReport shown = MakeShownReport(kWindowReportLines);
  ShownLines view;
  view.Make(shown, false);
  const ShownText text = view.Text(shown);
  const std::string needle = state.range(0) == 0 ? "nosuch.bmp" : "TEX12";
  size_t total = 0;
  for (auto _ : state) {
    const auto match = FindText(text.text, needle, text.text.size() / 2, true);
    total = match ? match->total : 0;
    benchmark::DoNotOptimize(total);
  }
  state.counters["text_MB"] = static_cast<double>(text.text.size()) / 1e6;
  state.counters["matches"] = static_cast<double>(total);
}
BENCHMARK(BM_FindInReport)->ArgName("found")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// "Show only problems" ticked (0) or unticked again (1): the view made and
// its text drawn from the kept lines.
void BM_ReportView(benchmark::State& state) {
  const ShownReport shown = MakeShownReport(kWindowReportLines);
  const bool problems_only = state.range(0) == 0;
  size_t lines = 0;
  for (auto _ : state) {
    ShownLines view;
    view.Make(shown, problems_only);
    const ShownText text = view.Text(shown);
    lines = view.LineCount();
    benchmark::DoNotOptimize(text.text.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ReportView)->ArgName("all")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// F8 from every line of the view in turn.
void BM_NextProblem(benchmark::State& state) {
  const ShownReport shown = MakeShownReport(kWindowReportLines);
  ShownLines view;
  view.Make(shown, false);
  size_t line = 0;
  for (auto _ : state) {
    line = (line + 1) % view.LineCount();
    benchmark::DoNotOptimize(view.NextProblem(line, true));
  }
}
BENCHMARK(BM_NextProblem);

// A window activated with a report of a run over `folders` folders shown:
// the folders past the watch limit compared by their modification times,
// none changed (the window reads them through QFileInfo, one stat each).
void BM_FolderTimesCompared(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  std::vector<std::string> folders;
  for (size_t index = 0; index < count; ++index) {
    const std::string path = Scratch().Write("times-" + std::to_string(count) + "-" + std::to_string(index), "");
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    folders.push_back(path);
  }
  const FolderTimeOf time_of = [](const std::string& folder) -> FolderTime {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
    return int64_t{info.st_mtim.tv_sec} * 1000 + info.st_mtim.tv_nsec / 1000000;
  };
  const FolderWatchPlan plan = PlanFolderWatch(folders);
  const FolderTimes times(plan.compared, time_of);
  for (auto _ : state) benchmark::DoNotOptimize(times.FirstChanged(time_of));
  state.counters["compared"] = static_cast<double>(times.size());
  for (const std::string& folder : folders) std::filesystem::remove(folder);
}
BENCHMARK(BM_FolderTimesCompared)->ArgName("folders")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
