/*
 * Holds the caches one run of checks consults: volume-list indexes built on first query, folder
 * listings sorted by ASCII upper-case name, each entry's link-resolved kind and bitmap status, and
 * optionally the header reads of files that were neither bitmap form. BitmapFileStatus ties these
 * together: it lists the folder through ListingOf, picks the case-insensitive match with
 * BitmapEntry and tests that file once with TestBitmapFile. Model bitmap names come from the
 * read-ahead when it holds the path, otherwise from a direct scan. Cancellation is latched once it
 * has been reported.
 */
#include "model_check/check_context.h"

#include <algorithm>

#include "model_check/bitmap_formats.h"
#include "model_check/check_records.h"
#include "model_check/mod_utils.h"
#include "model_check/model_read_ahead.h"
#include "model_check/model_scan.h"
#include "platform/file_path.h"
#include "platform/utf8.h"

CheckContext::CheckContext(const VolumeLists& lists, FileSystem& fs, StatusLine& status, ReportOptions options)
    : lists_(lists), fs_(fs), status_(status), options_(options) {}

CheckContext::~CheckContext() {
  // Each folder with a non-null listing is handed back with ReleaseFolder; folders cached as
  // unlistable (null) are not.
  for (const auto& [folder, listing] : listings_) {
    if (listing) fs_.ReleaseFolder(folder);
  }
}

bool CheckContext::InRBVol(std::string_view name) {
  // The index is built on the first query only, so a run that never asks does not build it.
  if (!rb_index_) rb_index_ = std::make_unique<VolListIndex>(lists_.strRBVol);
  return rb_index_->Contains(name);
}

bool CheckContext::InPatchVol(std::string_view name) {
  if (!patch_index_) patch_index_ = std::make_unique<VolListIndex>(lists_.strPatchVol);
  return patch_index_->Contains(name);
}

const FolderListing* CheckContext::ListingOf(const std::string& folder) {
  auto found = listings_.find(folder);
  // A cached null is returned too, so a folder that could not be listed is not tried again during
  // the run.
  if (found != listings_.end()) return found->second.get();
  std::unique_ptr<FolderListing> listing;
  if (auto entries = fs_.ListFolderToRead(folder)) {
    listing = std::make_unique<FolderListing>();
    listing->entries.reserve(entries->size());
    for (auto& entry : *entries) {
      // The upper-case copy must be made before the name is moved into the entry.
      std::string upper = modUtils::AsciiUpper(entry.name);
      listing->entries.push_back({std::move(entry.name), std::move(upper), entry.kind});
    }
    // Ordering by upper-case name, then raw name, keeps case variants of one name together in byte
    // order; BitmapEntry's lower_bound and scan rely on this.
    std::sort(listing->entries.begin(), listing->entries.end(), [](const auto& a, const auto& b) {
      return modUtils::NameOrderLess(a.upper, a.name, b.upper, b.name);
    });
  }
  // A failed listing is stored as null, so the map remembers it.
  return listings_.emplace(folder, std::move(listing)).first->second.get();
}

void CheckContext::ForgetFolder(const std::string& folder) {
  const auto found = listings_.find(folder);
  if (found == listings_.end()) return;
  if (found->second) fs_.ReleaseFolder(folder);
  listings_.erase(found);
  // Reads kept for this folder are dropped along with its listing.
  if (!failed_reads_.empty()) failed_reads_.erase(folder);
}

EntryKind CheckContext::KindOf(const std::string& folder, const FolderListing::Entry& entry) {
  // Links and entries the listing did not type are looked at once.
  if (entry.kind == EntryKind::kUnknown) entry.kind = fs_.KindOf(folder + entry.name);
  return entry.kind;
}

// Each bitmap file is read once per run: nothing on disk is taken to change
// during a run.
int16_t CheckContext::TestBitmapFile(const std::string& folder, const std::string& name) {
  const BitmapHeaderRead read = ReadBitmapHeader(folder + name, fs_);
  switch (FormOf(read)) {
    case BitmapForm::kBmp: return bmpOK;
    case BitmapForm::kPbmp: return bmpPhoenix;
    case BitmapForm::kNeither: break;
  }
  // Only failures are kept, and only after KeepFailedReads(true); a later read of the same name
  // replaces the earlier one.
  if (keep_failed_reads_) failed_reads_[folder][name] = read;
  return bmpInvalid;
}

const BitmapHeaderRead* CheckContext::FailedRead(const std::string& folder, const std::string& name) const {
  const auto in_folder = failed_reads_.find(folder);
  if (in_folder == failed_reads_.end()) return nullptr;
  const auto read = in_folder->second.find(name);
  return read == in_folder->second.end() ? nullptr : &read->second;
}

const FolderListing::Entry* CheckContext::BitmapEntry(const std::string& folder, const FolderListing& listing,
                                                      std::string_view name) {
  const std::string upper = modUtils::AsciiUpper(name);
  // The comparator looks only at upper, so for "a.bmp", entries "A.BMP" and "a.bmp" share the key
  // "A.BMP"; the loop returns "a.bmp" as the exact match, or else the first regular entry it saw.
  const auto first = std::lower_bound(listing.entries.begin(), listing.entries.end(), upper,
                                      [](const auto& entry, const std::string& key) { return entry.upper < key; });
  const FolderListing::Entry* chosen = nullptr;
  for (auto it = first; it != listing.entries.end() && it->upper == upper; ++it) {
    // Folders and other non-regular entries are skipped, even when they carry the exact name.
    if (KindOf(folder, *it) != EntryKind::kRegular) continue;
    if (it->name == name) return &*it;
    if (chosen == nullptr) chosen = &*it;  // names of equal upper case are in byte order
  }
  return chosen;
}

std::optional<int16_t> CheckContext::BitmapFileStatus(const std::string& folder, std::string_view bitmap_name) {
  // A name holding a separator would reach outside the model's folder.
  if (bitmap_name.empty() || HoldsPathSeparator(bitmap_name)) return std::nullopt;
  std::string converted;
  const std::string_view name = BitmapFileName(bitmap_name, converted);
  const FolderListing* listing = ListingOf(folder);
  if (listing == nullptr) {
    // A folder that can be entered but not listed: only the exact name works.
    const std::string exact(name);
    if (fs_.KindOf(folder + exact) != EntryKind::kRegular) return std::nullopt;
    // Nothing is cached on this path, so each call tests the file again.
    return TestBitmapFile(folder, exact);
  }
  const FolderListing::Entry* chosen = BitmapEntry(folder, *listing, name);
  if (chosen == nullptr) return std::nullopt;
  // bitmap_status is -1 until tested, so a file named by many models is read only once.
  if (chosen->bitmap_status < 0) chosen->bitmap_status = TestBitmapFile(folder, chosen->name);
  return chosen->bitmap_status;
}

void CheckContext::ExpectModels(const std::vector<std::string>& paths) {
  if (read_ahead_ != nullptr) read_ahead_->Expect(paths);
}

ScannedModel CheckContext::ModelBitmapNames(const std::string& path) {
  if (read_ahead_ != nullptr) {
    // Falls back to scanning on this thread when the read-ahead holds nothing for this path.
    if (auto scanned = read_ahead_->Take(path)) return std::move(*scanned);
  }
  return ScanModel(path, fs_, name_limit_);
}


bool CheckContext::Cancelled() {
  // Once true, the cancel source is no longer asked; WasCancelled reads the same latch.
  if (!cancelled_ && cancel_ != nullptr) cancelled_ = cancel_->CancelRequested();
  return cancelled_;
}
