// What one run of checks shares: the lists, the disk, the roles of whoever
// started it, and what the run has already learned of the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model_check/bitmap_formats.h"
#include "model_check/model_scan.h"
#include "platform/file_system.h"
#include "model_check/run_roles.h"
#include "model_check/vol_list_index.h"
#include "model_check/volume_lists.h"

class ModelReadAhead;
class NameLimit;

// A folder's entries as the checks use them, sorted by ASCII upper-cased name
// and then by raw bytes.
struct FolderListing {
  struct Entry {
    std::string name;
    std::string upper;  // ASCII upper-cased name
    // Filled in when first needed: the kind after following links, and the
    // status the file earns as a bitmap.
    mutable EntryKind kind = EntryKind::kUnknown;
    mutable int16_t bitmap_status = -1;
  };
  std::vector<Entry> entries;
};

// Nothing on disk is taken to change during a run, so each folder is listed
// once and each bitmap file tested once.
class CheckContext {
 public:
  CheckContext(const VolumeLists& lists, FileSystem& fs, StatusLine& status, ReportOptions options);
  ~CheckContext();
  CheckContext(const CheckContext&) = delete;
  CheckContext& operator=(const CheckContext&) = delete;

  const VolumeLists& lists() const { return lists_; }
  FileSystem& fs() { return fs_; }
  StatusLine& status() { return status_; }
  const ReportOptions& options() const { return options_; }

  bool InRBVol(std::string_view name);
  bool InPatchVol(std::string_view name);

  // The listing of a folder ("" is the current folder; otherwise the folder
  // ends in "/"); nullptr when it cannot be listed. Listed once per run.
  const FolderListing* ListingOf(const std::string& folder);
  // Drops a folder's listing once nothing of the run needs it any more.
  void ForgetFolder(const std::string& folder);

  // The kind of an entry of a listing, asking the disk once when the listing
  // did not say.
  EntryKind KindOf(const std::string& folder, const FolderListing::Entry& entry);

  // The status of the regular file in `folder` whose name equals `name` but
  // for ASCII case (an exact match first, else the first in byte order) from
  // the two header tests: bmpOK, bmpPhoenix or bmpInvalid; nullopt when there
  // is no such file. Each file is tested once per run.
  std::optional<int16_t> BitmapFileStatus(const std::string& folder, std::string_view name);

  // The entry of `listing` (the listing of `folder`) that BitmapFileStatus
  // tests for `name`; nullptr when there is none.
  const FolderListing::Entry* BitmapEntry(const std::string& folder, const FolderListing& listing,
                                          std::string_view name);

  // Keeps what the header tests read of each file that is neither form, so
  // that whoever explains the run tells why from the same bytes; off unless
  // asked for. Kept until the folder is forgotten.
  void KeepFailedReads(bool keep) { keep_failed_reads_ = keep; }
  // The read kept for the file `name` of `folder`, or nullptr.
  const BitmapHeaderRead* FailedRead(const std::string& folder, const std::string& name) const;

  // A thread that reads model files ahead of the check (nullptr: none). It
  // must outlive the run.
  void SetReadAhead(ModelReadAhead* read_ahead) { read_ahead_ = read_ahead; }
  // The limit on the bytes of names one model may give (nullptr: none); it
  // must outlive the run.
  void SetNameLimit(NameLimit* limit) { name_limit_ = limit; }
  // The model files the run checks next, in order, for the read-ahead.
  void ExpectModels(const std::vector<std::string>& paths);
  // The bitmap names of the model file at `path`, or why it could not be
  // read (ScanModel).
  ScannedModel ModelBitmapNames(const std::string& path);

  // Who may call the run off (nullptr: nobody). It must outlive the run.
  void SetCancel(RunCancel* cancel) { cancel_ = cancel; }
  // Asked before each model and each folder: true once the run has been
  // called off, and from then on.
  bool Cancelled();
  // Whether Cancelled has answered true, without asking again.
  bool WasCancelled() const { return cancelled_; }

 private:
  const VolumeLists& lists_;
  FileSystem& fs_;
  StatusLine& status_;
  const ReportOptions options_;
  std::unique_ptr<VolListIndex> rb_index_;
  std::unique_ptr<VolListIndex> patch_index_;
  int16_t TestBitmapFile(const std::string& folder, const std::string& name);

  std::unordered_map<std::string, std::unique_ptr<FolderListing>> listings_;
  bool keep_failed_reads_ = false;
  // By folder, then by file name.
  std::unordered_map<std::string, std::unordered_map<std::string, BitmapHeaderRead>> failed_reads_;
  ModelReadAhead* read_ahead_ = nullptr;
  NameLimit* name_limit_ = nullptr;
  RunCancel* cancel_ = nullptr;
  bool cancelled_ = false;
};
