// The bitmap names of a model file, and the model check built on them.
//
// Input: any bytes. The last few bytes choose the model's file name, the
// mapped-defaults option, how short the file system's reads are, and for the
// first names found whether a file of that name lies beside the model (and
// in which form) and which volume lists hold it; the rest is the model file.
//
// Holds when:
// - the piecewise scan, the scan of the bytes in memory and the plain
//   extraction on the lower-cased bytes give the same names, however the
//   reads are cut;
// - CheckModel gives one record per name, in order, split by mapped name,
//   each with the status its file, the lists and the option decide, and the
//   model the status of its worst bitmap;
// - the same holds with the model files read ahead on another thread,
//   whatever files the check was told to expect.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/memory_file_system.h"
#include "model_check/bitmap_formats.h"
#include "model_check/mod_utils.h"
#include "model_check/model_check.h"
#include "model_check/model_read_ahead.h"
#include "model_check/model_scan.h"
#include "tests/fake_surface.h"

namespace {

constexpr std::array<const char*, 4> kModelNames = {"ABCD1XYZ.DML", "X.DML", "ABCD.DML", "ab\xc3\xa9" "d1.dml"};
constexpr size_t kChosenNames = 8;
const std::string kFolder = "/models/";

// Stops the run with the failing input saved when `holds` is false.
void Require(bool holds) {
  if (!holds) std::abort();
}

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A valid 8-bit BMP, 4 x 4 pixels, full palette.
std::string SmallBmp() {
  std::string bytes(54 + 1024 + 16, '\0');
  bytes[0] = 'B', bytes[1] = 'M';
  PutLe32(bytes, 2, static_cast<uint32_t>(bytes.size()));
  PutLe32(bytes, 10, 54 + 1024);
  PutLe32(bytes, 14, 40);
  PutLe32(bytes, 18, 4);
  PutLe32(bytes, 22, 4);
  bytes[26] = 1, bytes[28] = 8;
  return bytes;
}

// A valid PBMP, 4 x 4 pixels.
std::string SmallPbmp() {
  std::string bytes(44 + 16 + 12, '\0');
  bytes.replace(0, 4, "PBMP");
  PutLe32(bytes, 4, 16 + 32);
  bytes.replace(8, 4, "head");
  PutLe32(bytes, 12, 20);
  PutLe32(bytes, 16, 2);
  PutLe32(bytes, 20, 4);
  PutLe32(bytes, 24, 4);
  PutLe32(bytes, 28, 8);
  PutLe32(bytes, 32, 8);
  bytes.replace(36, 4, "data");
  PutLe32(bytes, 40, 16);
  return bytes;
}

template <size_t N>
std::array<uint8_t, N> HeaderOf(const std::string& bytes) {
  std::array<uint8_t, N> header{};
  for (size_t i = 0; i < N && i < bytes.size(); ++i) header[i] = static_cast<uint8_t>(bytes[i]);
  return header;
}

bool SameBitmaps(const std::vector<clsBMPStatus>& a, const std::vector<clsBMPStatus>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const clsBMPStatus& x, const clsBMPStatus& y) {
    return x.intStatus == y.intStatus && x.strName == y.strName && x.strMappedName == y.strMappedName;
  });
}

bool SameModel(const clsModelStatus& a, const clsModelStatus& b) {
  return a.strName == b.strName && a.intStatus == b.intStatus &&
         SameBitmaps(a.colMappedBitmaps, b.colMappedBitmaps) && SameBitmaps(a.colStandardBitmaps, b.colStandardBitmaps);
}

// A file lying beside the model under a tested name, as the checks should
// see it.
struct PlacedFile {
  std::string upper_name;
  bool regular = false;
  std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint8_t flags = input.ConsumeIntegral<uint8_t>();
  const size_t piece = input.ConsumeIntegralInRange<size_t>(1, 64);
  std::array<uint8_t, kChosenNames> choices{};
  for (uint8_t& choice : choices) choice = input.ConsumeIntegral<uint8_t>();
  const std::string model = input.ConsumeRemainingBytesAsString();

  const std::string model_name = kModelNames[(flags >> 1) % kModelNames.size()];
  const int16_t mapped_defaults = flags & 1;
  const std::string model_path = kFolder + model_name;

  // 1. The names, three ways.
  const std::vector<std::string> names = modUtils::ExtractBmpNames(modUtils::AsciiLower(model), ".bmp", '\0');
  Require(ScanBmpNames(model) == names);

  MemoryFileSystem fs;
  fs.AddNode("/models", EntryKind::kFolder);
  fs.AddFile(model_path, model);
  fs.SetReadPiece(piece);
  Require(ScanModelFile(model_path, fs) == names);
  Require(ReadFileBytes(model_path, fs) == model + '\0');

  // 2. Files and list entries for the first few names.
  VolumeLists lists{",,", ",,"};
  std::vector<PlacedFile> placed;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (seen.size() == kChosenNames) break;
    if (!seen.insert(name).second) continue;
    const uint8_t choice = choices[seen.size() - 1];
    if (choice & 0x08) lists.strRBVol += name + ",,";
    if (choice & 0x10) lists.strPatchVol += name + ",,";
    const std::string mapped = modUtils::MappedBmpName(name, model_name);
    std::string file_name = mapped.empty() || mapped_defaults == 0 ? name : mapped;
    if (choice & 0x04) file_name = modUtils::AsciiUpper(file_name);
    const std::string upper = modUtils::AsciiUpper(file_name);
    if ((choice & 0x03) == 0 || file_name.find('/') != std::string::npos) continue;
    bool taken = false;
    for (const PlacedFile& file : placed) taken = taken || file.upper_name == upper;
    if (taken) continue;
    PlacedFile file{upper, true, {}};
    switch (choice & 0x03) {
      case 1: file.bytes = SmallBmp(); break;
      case 2: file.bytes = SmallPbmp(); break;
      default: file.bytes = model.substr(0, choice >> 5); break;
    }
    if (choice & 0x20 && choice & 0x40) {
      file.regular = false;
      fs.AddNode(kFolder + file_name, (choice & 0x80) ? EntryKind::kFolder : EntryKind::kOther);
    } else {
      fs.AddFile(kFolder + file_name, file.bytes);
    }
    placed.push_back(std::move(file));
  }

  // 3. The model check against the rules, name by name.
  FakeSurface surface;
  surface.mapped_defaults = mapped_defaults;
  surface.keep_status_history = false;
  CheckContext context(lists, fs, surface, surface);
  const clsModelStatus result = CheckModel(model_path, context);
  Require(surface.status == "Checking " + model_path);
  Require(result.strName == model_name);

  size_t next_mapped = 0;
  size_t next_standard = 0;
  bool all_found = true;
  for (const std::string& name : names) {
    const std::string mapped = modUtils::MappedBmpName(name, model_name);
    const clsBMPStatus* record = nullptr;
    if (mapped.empty()) {
      Require(next_standard < result.colStandardBitmaps.size());
      record = &result.colStandardBitmaps[next_standard++];
    } else {
      Require(next_mapped < result.colMappedBitmaps.size());
      record = &result.colMappedBitmaps[next_mapped++];
    }
    Require(record->strName == name && record->strMappedName == mapped);

    int16_t expected = bmpOK;
    if (mapped.empty() || mapped_defaults != 0) {
      const std::string tested_upper = modUtils::AsciiUpper(mapped.empty() ? name : mapped);
      const PlacedFile* file = nullptr;
      for (const PlacedFile& candidate : placed) {
        if (candidate.regular && candidate.upper_name == tested_upper) file = &candidate;
      }
      if (file != nullptr) {
        const auto size = static_cast<int64_t>(file->bytes.size());
        if (BmpHeaderIsValid(HeaderOf<kBmpHeaderSize>(file->bytes), size)) {
          expected = bmpOK;
        } else if (PbmpHeaderIsValid(HeaderOf<kPbmpHeaderSize>(file->bytes), size)) {
          expected = bmpPhoenix;
        } else {
          expected = bmpInvalid;
        }
      } else if (modUtils::InVolList(name, lists.strRBVol)) {
        expected = bmpInRBVol;
      } else if (modUtils::InVolList(name, lists.strPatchVol)) {
        expected = bmpInPatchVol;
      } else {
        expected = bmpMissing;
      }
      if (expected == bmpInvalid || expected == bmpMissing) all_found = false;
    }
    Require(record->intStatus == expected);
  }
  Require(next_mapped == result.colMappedBitmaps.size() && next_standard == result.colStandardBitmaps.size());
  Require(result.intStatus == (all_found ? modelOK : modelBadBitmaps));

  // 4. Read ahead, for one input in 64 (a thread per input costs more than
  // the rest of the input): the model expected once, or twice around a file
  // that is not there, so that the second check finds the order broken.
  if ((flags & 0xF0) != 0 || piece % 4 != 0) return 0;
  ModelReadAhead read_ahead(fs, 2 + (piece / 4) % 8);
  CheckContext ahead(lists, fs, surface, surface);
  ahead.SetReadAhead(&read_ahead);
  if (flags & 0x08) {
    ahead.ExpectModels({model_path, kFolder + "GONE.DML", model_path});
  } else {
    ahead.ExpectModels({model_path});
  }
  Require(SameModel(CheckModel(model_path, ahead), result));
  Require(SameModel(CheckModel(model_path, ahead), result));
  return 0;
}
