// Checking one model file: every bitmap name it holds, each resolved against
// the model's folder and the two volume lists.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check_records.h"
#include "file_system.h"
#include "vol_list_index.h"
#include "window_surface.h"

class ModelReadAhead;

// The contents of rbvol.txt and 3dpatchvol.txt, exactly as read.
struct VolumeLists {
  std::string strRBVol;
  std::string strPatchVol;
};

inline constexpr std::string_view kRBVolFileName = "rbvol.txt";
inline constexpr std::string_view kPatchVolFileName = "3dpatchvol.txt";

// Reads rbvol.txt, then 3dpatchvol.txt, from `folder`. On failure `error`
// names the file and the system's reason, and the second file is not read
// when the first failed.
std::optional<VolumeLists> LoadVolumeLists(const std::string& folder, FileSystem& fs, std::string& error);

// Where an installed program keeps its list files, seen from the folder of
// the program: share/brindleck beside its bin folder.
std::string InstalledListFolder(const std::string& program_folder);

// The folder the programs read the list files from: the program's own
// folder, unless it holds neither list file and the installed list folder
// holds rbvol.txt.
std::string VolumeListFolder(const std::string& program_folder, FileSystem& fs);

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

// What one run needs: the lists, the disk, the window, and what the run has
// already learned of the disk. Nothing on disk is taken to change during a
// run, so each folder is listed once and each bitmap file tested once.
class CheckContext {
 public:
  CheckContext(const VolumeLists& lists, FileSystem& fs, WindowSurface& surface);
  CheckContext(const CheckContext&) = delete;
  CheckContext& operator=(const CheckContext&) = delete;

  const VolumeLists& lists() const { return lists_; }
  FileSystem& fs() { return fs_; }
  WindowSurface& surface() { return surface_; }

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

  // A thread that reads model files ahead of the check (nullptr: none). It
  // must outlive the run.
  void SetReadAhead(ModelReadAhead* read_ahead) { read_ahead_ = read_ahead; }
  // The model files the run checks next, in order, for the read-ahead.
  void ExpectModels(const std::vector<std::string>& paths);
  // The bitmap names of the model file at `path` (ScanModelFile).
  std::vector<std::string> ModelBitmapNames(const std::string& path);

 private:
  const VolumeLists& lists_;
  FileSystem& fs_;
  WindowSurface& surface_;
  std::unique_ptr<VolListIndex> rb_index_;
  std::unique_ptr<VolListIndex> patch_index_;
  std::unordered_map<std::string, std::unique_ptr<FolderListing>> listings_;
  ModelReadAhead* read_ahead_ = nullptr;
};

// Reads the file's bytes followed by one zero byte; empty when it cannot be
// read.
std::string ReadFileBytes(const std::string& path, FileSystem& fs);

// Classifies each name into a new clsBMPStatus appended to `mapped` or
// `standard`; true when every bitmap will be found in a usable form.
bool CheckBitmaps(const std::vector<std::string>& names, const std::string& folder,
                  std::vector<clsBMPStatus>& mapped, std::vector<clsBMPStatus>& standard,
                  std::string_view model_file_name, CheckContext& context);

// Checks the model file at `path` (folder "/" name, or a bare name in the
// current folder).
clsModelStatus CheckModel(const std::string& path, CheckContext& context);

// The same, with the file opened at `path` but recorded and mapped under
// `model_file_name`, which lives in `folder` (empty or ending in "/").
clsModelStatus CheckModelAs(const std::string& path, const std::string& folder,
                            const std::string& model_file_name, CheckContext& context);
