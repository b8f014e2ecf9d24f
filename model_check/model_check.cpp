#include "model_check.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "bitmap_formats.h"
#include "mod_utils.h"
#include "model_read_ahead.h"
#include "model_scan.h"

std::optional<VolumeLists> LoadVolumeLists(const std::string& folder, FileSystem& fs, std::string& error) {
  VolumeLists lists;
  const auto read = [&](std::string_view name, std::string& into) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    FileRead file = fs.ReadWholeFile(path);
    if (!file.ok()) {
      error = path + ": " + std::strerror(file.error);
      return false;
    }
    into = std::move(file.bytes);
    return true;
  };
  // rbvol.txt is read whole before 3dpatchvol.txt is opened.
  if (!read(kRBVolFileName, lists.strRBVol)) return std::nullopt;
  if (!read(kPatchVolFileName, lists.strPatchVol)) return std::nullopt;
  return lists;
}

// The list folder of an installed program, relative to the program's folder;
// the build sets it from the install layout.
#ifndef BRINDLECK_LISTS_FROM_PROGRAM
#define BRINDLECK_LISTS_FROM_PROGRAM "../share/brindleck"
#endif

std::string InstalledListFolder(const std::string& program_folder) {
  return (std::filesystem::path(program_folder) / BRINDLECK_LISTS_FROM_PROGRAM).lexically_normal().string();
}

std::string VolumeListFolder(const std::string& program_folder, FileSystem& fs) {
  const auto exists = [&fs](const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return fs.KindOf(path) != EntryKind::kOther;
  };
  if (exists(program_folder, kRBVolFileName) || exists(program_folder, kPatchVolFileName)) return program_folder;
  const std::string installed = InstalledListFolder(program_folder);
  if (exists(installed, kRBVolFileName)) return installed;
  return program_folder;
}

CheckContext::CheckContext(const VolumeLists& lists, FileSystem& fs, WindowSurface& surface)
    : lists_(lists), fs_(fs), surface_(surface) {}

bool CheckContext::InRBVol(std::string_view name) {
  if (!rb_index_) rb_index_ = std::make_unique<VolListIndex>(lists_.strRBVol);
  return rb_index_->Contains(name);
}

bool CheckContext::InPatchVol(std::string_view name) {
  if (!patch_index_) patch_index_ = std::make_unique<VolListIndex>(lists_.strPatchVol);
  return patch_index_->Contains(name);
}

const FolderListing* CheckContext::ListingOf(const std::string& folder) {
  auto found = listings_.find(folder);
  if (found != listings_.end()) return found->second.get();
  std::unique_ptr<FolderListing> listing;
  if (auto entries = fs_.ListFolder(folder)) {
    listing = std::make_unique<FolderListing>();
    listing->entries.reserve(entries->size());
    for (auto& entry : *entries) {
      std::string upper = modUtils::AsciiUpper(entry.name);
      listing->entries.push_back({std::move(entry.name), std::move(upper), entry.kind});
    }
    std::sort(listing->entries.begin(), listing->entries.end(), [](const auto& a, const auto& b) {
      return a.upper != b.upper ? a.upper < b.upper : a.name < b.name;
    });
  }
  return listings_.emplace(folder, std::move(listing)).first->second.get();
}

void CheckContext::ForgetFolder(const std::string& folder) { listings_.erase(folder); }

EntryKind CheckContext::KindOf(const std::string& folder, const FolderListing::Entry& entry) {
  // Links and entries the listing did not type are looked at once.
  if (entry.kind == EntryKind::kUnknown) entry.kind = fs_.KindOf(folder + entry.name);
  return entry.kind;
}

namespace {

// Each bitmap file is read once per run: nothing on disk is taken to change
// during a run.
int16_t TestBitmapFile(const std::string& path, FileSystem& fs) {
  switch (TestBitmapForms(path, fs)) {
    case BitmapForm::kBmp: return bmpOK;
    case BitmapForm::kPbmp: return bmpPhoenix;
    case BitmapForm::kNeither: break;
  }
  return bmpInvalid;
}

}  // namespace

std::optional<int16_t> CheckContext::BitmapFileStatus(const std::string& folder, std::string_view name) {
  // A name holding "/" would reach outside the model's folder.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const FolderListing* listing = ListingOf(folder);
  if (listing == nullptr) {
    // A folder that can be entered but not listed: only the exact name works.
    const std::string path = folder + std::string(name);
    if (fs_.KindOf(path) != EntryKind::kRegular) return std::nullopt;
    return TestBitmapFile(path, fs_);
  }
  const std::string upper = modUtils::AsciiUpper(name);
  const auto first = std::lower_bound(listing->entries.begin(), listing->entries.end(), upper,
                                      [](const auto& entry, const std::string& key) { return entry.upper < key; });
  const FolderListing::Entry* chosen = nullptr;
  for (auto it = first; it != listing->entries.end() && it->upper == upper; ++it) {
    if (KindOf(folder, *it) != EntryKind::kRegular) continue;
    if (it->name == name) {
      chosen = &*it;
      break;
    }
    if (chosen == nullptr) chosen = &*it;  // names of equal upper case are in byte order
  }
  if (chosen == nullptr) return std::nullopt;
  if (chosen->bitmap_status < 0) chosen->bitmap_status = TestBitmapFile(folder + chosen->name, fs_);
  return chosen->bitmap_status;
}

void CheckContext::ExpectModels(const std::vector<std::string>& paths) {
  if (read_ahead_ != nullptr) read_ahead_->Expect(paths);
}

std::vector<std::string> CheckContext::ModelBitmapNames(const std::string& path) {
  if (read_ahead_ != nullptr) {
    if (auto names = read_ahead_->Take(path)) return std::move(*names);
  }
  return ScanModelFile(path, fs_);
}

std::string ReadFileBytes(const std::string& path, FileSystem& fs) {
  FileRead file = fs.ReadWholeFile(path);
  if (!file.ok()) return {};
  file.bytes.push_back('\0');
  return std::move(file.bytes);
}

bool CheckBitmaps(const std::vector<std::string>& names, const std::string& folder,
                  std::vector<clsBMPStatus>& mapped, std::vector<clsBMPStatus>& standard,
                  std::string_view model_file_name, CheckContext& context) {
  bool blnAllFound = true;
  // Most names are not standard parts: room for all of them up front.
  standard.reserve(standard.size() + names.size());
  for (const std::string& name : names) {
    // 1-2. The record, with its default mapped name if it has one.
    clsBMPStatus bitmap;
    bitmap.strName = name;
    bitmap.strMappedName = modUtils::MappedBmpName(name, model_file_name);
    const bool has_mapped = !bitmap.strMappedName.empty();

    // 3. A mapped bitmap is only examined while the option asks for it.
    if (has_mapped && context.surface().MappedDefaultsValue() == 0) {
      bitmap.intStatus = bmpOK;
    } else {
      const std::string& tested = has_mapped ? bitmap.strMappedName : name;
      if (const auto file_status = context.BitmapFileStatus(folder, tested)) {
        // 4. A file of that name: its form decides.
        bitmap.intStatus = *file_status;
      } else if (context.InRBVol(name)) {
        // 5. No file: the lists are searched for the bitmap's own name.
        bitmap.intStatus = bmpInRBVol;
      } else if (context.InPatchVol(name)) {
        bitmap.intStatus = bmpInPatchVol;
      } else {
        bitmap.intStatus = bmpMissing;
      }
      if (bitmap.intStatus == bmpInvalid || bitmap.intStatus == bmpMissing) blnAllFound = false;
    }
    // 6.
    (has_mapped ? mapped : standard).push_back(std::move(bitmap));
  }
  return blnAllFound;
}

clsModelStatus CheckModelAs(const std::string& path, const std::string& folder, const std::string& model_file_name,
                            CheckContext& context) {
  // 1. The status shows while the file is read.
  context.surface().SetStatus("Checking " + path);

  // 2-3. The names of the lower-cased file, found in one pass over it
  // without holding the whole file.
  const std::vector<std::string> names = context.ModelBitmapNames(path);

  // 5-6.
  clsModelStatus model;
  model.strName = model_file_name;
  const bool all_found =
      CheckBitmaps(names, folder, model.colMappedBitmaps, model.colStandardBitmaps, model_file_name, context);
  model.intStatus = all_found ? modelOK : modelBadBitmaps;
  return model;
}

clsModelStatus CheckModel(const std::string& path, CheckContext& context) {
  // 4. The folder keeps its "/"; a bare name lives in the current folder.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return CheckModelAs(path, folder, name, context);
}
