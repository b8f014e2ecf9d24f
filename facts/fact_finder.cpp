#include "facts/fact_finder.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "facts/bitmap_reasons.h"
#include "model_check/folder_check.h"
#include "model_check/list_segments.h"
#include "platform/file_path.h"
#include "model_check/mod_utils.h"

namespace {

constexpr std::string_view kBmpSuffix = ".BMP";

// Image formats a bitmap is often saved in by mistake, by upper-cased
// extension.
constexpr std::array<std::string_view, 14> kImageExtensions = {
    "PNG", "JPG", "JPEG", "GIF", "TGA", "PCX", "TIF", "TIFF", "DDS", "WEBP", "PSD", "XCF", "ICO", "PBMP",
};

std::string Edits(int edits) { return std::to_string(edits) + (edits == 1 ? " edit" : " edits"); }

// How far a lead is: the closer its name, the sooner it comes; at equal
// closeness, the nearer its folder.
enum Place : int { kModelFolder, kParentFolder, kSiblingFolder, kWalkedFolder, kVolumeList };

struct Candidate {
  BitmapLead lead;
  int name_rank = 0;
  int place = kModelFolder;
};

int NameRank(const BitmapLead& lead) {
  switch (lead.kind) {
    case LeadKind::kSameName:
    case LeadKind::kNotAFile: return 0;
    case LeadKind::kOtherExtension: return 1;
    case LeadKind::kNearMissFile:
    case LeadKind::kNearMissListed: return lead.edits == 0 ? 0 : 1 + lead.edits;
  }
  return 9;
}

// Compares an upper-cased name with another name upper-cased on the fly:
// below, equal or above zero as std::string_view::compare.
int CompareToUpper(std::string_view upper, std::string_view name) {
  const size_t n = std::min(upper.size(), name.size());
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<unsigned char>(upper[i]);
    auto b = static_cast<unsigned char>(name[i]);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - ('a' - 'A'));
    if (a != b) return a < b ? -1 : 1;
  }
  return upper.size() == name.size() ? 0 : (upper.size() < name.size() ? -1 : 1);
}

// A bitmap's facts are found once per folder, names and status.
struct FactKey {
  std::string_view folder;
  std::string_view tested;
  std::string_view own;  // a mapped bitmap's own name, which the lists are searched for
  int16_t status = 0;
  bool operator==(const FactKey&) const = default;
};

struct FactKeyHash {
  size_t operator()(const FactKey& key) const {
    const std::hash<std::string_view> hash;
    size_t h = hash(key.tested);
    h = h * 31 + hash(key.own);
    h = h * 31 + hash(key.folder);
    return h * 31 + static_cast<size_t>(key.status);
  }
};

constexpr std::array<std::string_view, 2> kListNames = {"RB.vol", "3dpatch.vol"};
constexpr size_t kMaxListedNearMisses = 4096;
constexpr size_t kMaxJudgedLeads = 4096;
// Sibling folders listed for leads; more are only found once walked.
constexpr size_t kMaxSiblings = 1000;
// The folders around the ones explained are kept for the run up to this
// many bytes, whatever the order the walk comes back to them in; past it
// the oldest are listed again when next needed.
constexpr size_t kNearbyBudget = size_t{16} << 20;

}  // namespace

// ---------------------------------------------------------------------------
// The folders around the one being explained

struct FactFinder::Nearby {
  std::string parent;
  // The folders whose bitmap files are held below, listed for leads: the
  // parent (at 0, unless the walk walked it) and the subfolders the walk
  // has not walked yet. The walked ones are in the walked index.
  std::vector<std::string> folders;
  std::unordered_set<std::string> listed;
  struct File {
    uint32_t at = 0;  // the folder's position
    EntryKind kind = EntryKind::kUnknown;
    std::string name;
  };
  // Bitmap files by upper-cased name.
  std::unordered_map<std::string, std::vector<File>> by_name;
  size_t bytes = 0;  // MemoryBytes once made

  void Add(uint32_t at, std::string_view name, std::string_view upper, EntryKind kind) {
    if (IsBitmapFileName(upper)) by_name[std::string(upper)].push_back(File{at, kind, std::string(name)});
  }

  size_t MemoryBytes() const {
    size_t bytes = parent.capacity();
    for (const std::string& folder : folders) bytes += 2 * (folder.capacity() + sizeof(std::string)) + 16;
    for (const auto& [name, places] : by_name) {
      bytes += name.capacity() + sizeof(name) + 16;
      for (const auto& place : places) bytes += sizeof(place) + place.name.capacity();
    }
    return bytes;
  }
};

FactFinder::FactFinder(CheckContext& context, bool leads) : context_(context), leads_(leads) {
  context_.KeepFailedReads(true);
}

FactFinder::~FactFinder() = default;

void FactFinder::FolderWalked(const std::string& folder, const FolderListing& listing) {
  if (!leads_) return;
  walked_.AddFolder(folder, listing);
  walked_folders_.insert(folder);
  std::vector<std::string> subfolders;
  for (const FolderListing::Entry& entry : listing.entries) {
    if (entry.kind == EntryKind::kFolder && entry.name != kBackupFolderName) subfolders.push_back(entry.name);
  }
  if (!subfolders.empty()) subfolders_.emplace(folder, std::move(subfolders));
}

const FactFinder::Nearby* FactFinder::NearbyOf(const std::string& folder) {
  const auto parent = FolderAbove(folder);
  if (!parent) return nullptr;
  if (const auto kept = nearby_.find(*parent); kept != nearby_.end()) return kept->second.get();
  FileSystem& fs = context_.fs();
  auto made = std::make_unique<Nearby>();
  Nearby* const nearby = made.get();
  nearby->parent = *parent;
  // Kept once made, what the folders hold or not.
  const auto keep = [this, &made, nearby]() -> const Nearby* {
    const size_t bytes = nearby->MemoryBytes();
    while (!nearby_order_.empty() && nearby_bytes_ + bytes > kNearbyBudget) {
      const auto oldest = nearby_.find(nearby_order_.front());
      nearby_bytes_ -= oldest->second->bytes;
      nearby_.erase(oldest);
      nearby_order_.pop_front();
    }
    made->bytes = bytes;
    nearby_bytes_ += bytes;
    nearby_order_.push_back(nearby->parent);
    nearby_.emplace(nearby->parent, std::move(made));
    return nearby;
  };

  // The parent's subfolders: as the walk found them when it walked the
  // parent, else from a listing of the parent made now.
  std::vector<std::string> listed_subfolders;
  const std::vector<std::string>* subfolders = nullptr;
  const bool parent_walked = walked_folders_.count(*parent) != 0;
  if (parent_walked) {
    const auto found = subfolders_.find(*parent);
    if (found != subfolders_.end()) subfolders = &found->second;
  } else if (const auto entries = fs.ListFolder(*parent)) {
    nearby->folders.push_back(*parent);
    nearby->listed.insert(*parent);
    for (const FolderEntry& entry : *entries) {
      nearby->Add(0, entry.name, modUtils::AsciiUpper(entry.name), entry.kind);
      const EntryKind kind = entry.kind == EntryKind::kUnknown ? fs.KindOf(*parent + entry.name) : entry.kind;
      if (kind == EntryKind::kFolder && entry.name != kBackupFolderName) listed_subfolders.push_back(entry.name);
    }
    subfolders = &listed_subfolders;
  }
  if (subfolders == nullptr) return keep();

  // Each subfolder the walk has not walked, listed here; the walk keeps
  // each folder it lists open until it is done with it, so these listings
  // are not left with it.
  size_t siblings = 0;
  for (const std::string& name : *subfolders) {
    std::string path = *parent + name + kPathSeparator;
    if (walked_folders_.count(path) != 0) continue;
    if (siblings++ == kMaxSiblings) break;
    const auto at = static_cast<uint32_t>(nearby->folders.size());
    const auto entries = fs.ListFolder(path);
    if (!entries) continue;
    for (const FolderEntry& entry : *entries) nearby->Add(at, entry.name, modUtils::AsciiUpper(entry.name), entry.kind);
    nearby->listed.insert(path);
    nearby->folders.push_back(std::move(path));
  }
  return keep();
}

void IndexListedNames(const VolumeLists& lists, NearMissIndex& index) {
  // Room for both lists at once, so the index is never copied to grow.
  size_t count = 0;
  for (const std::string_view text : {std::string_view(lists.strRBVol), std::string_view(lists.strPatchVol)}) {
    ForEachListSegment(text, [&count](size_t, size_t, size_t, size_t) { ++count; });
  }
  index.Reserve(count);
  const auto add = [&index](std::string_view text, uint8_t source) {
    index.AddText(text, source);
    ForEachListSegment(text, [&](size_t start, size_t end, size_t, size_t) {
      const std::string_view name = text.substr(start, end - start);
      if (name.find(',') == std::string_view::npos) index.Add(name, source);
    });
  };
  add(lists.strRBVol, 0);
  add(lists.strPatchVol, 1);
  index.Build();
}

const NearMissIndex& FactFinder::ListIndex() {
  if (!list_index_) {
    list_index_ = std::make_unique<NearMissIndex>();
    IndexListedNames(context_.lists(), *list_index_);
  }
  return *list_index_;
}

void FactFinder::FindLeads(const std::string& folder, std::string_view tested, std::string_view own,
                           BitmapFacts& facts) {
  std::vector<Candidate> candidates;
  const auto add = [&candidates](LeadKind kind, std::string path, std::string why, int edits, int place) {
    Candidate candidate{BitmapLead{kind, std::move(path), std::move(why), edits}, 0, place};
    candidate.name_rank = NameRank(candidate.lead);
    candidates.push_back(std::move(candidate));
  };
  const std::string upper = modUtils::AsciiUpper(tested);

  // 1. The model's own folder: an entry of that name that is no file, the
  // same name with another extension, a name within two edits.
  if (const FolderListing* listing = context_.ListingOf(folder)) {
    const auto& entries = listing->entries;
    const auto by_upper = [](const FolderListing::Entry& entry, std::string_view key) { return entry.upper < key; };
    for (auto it = std::lower_bound(entries.begin(), entries.end(), upper, by_upper);
         it != entries.end() && it->upper == upper; ++it) {
      const EntryKind kind = context_.KindOf(folder, *it);
      add(LeadKind::kNotAFile, folder + it->name,
          kind == EntryKind::kFolder ? "named so, but a folder, not a file" : "named so, but not a regular file", 0,
          kModelFolder);
    }
    const std::string stem =
        (upper.ends_with(kBmpSuffix) ? upper.substr(0, upper.size() - kBmpSuffix.size()) : upper) + ".";
    std::unordered_set<const FolderListing::Entry*> taken;
    for (auto it = std::lower_bound(entries.begin(), entries.end(), stem, by_upper);
         it != entries.end() && it->upper.starts_with(stem); ++it) {
      if (it->upper == upper || context_.KindOf(folder, *it) != EntryKind::kRegular) continue;
      const std::string_view extension = std::string_view(it->upper).substr(stem.size());
      std::string why;
      if (upper.ends_with(kBmpSuffix) && extension.starts_with("BMP")) {
        why = "the same name with \"" + it->name.substr(upper.size()) + "\" after it";
      } else if (std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) != kImageExtensions.end()) {
        why = "the same name, as a ." + modUtils::AsciiLower(extension) + " file";
      } else {
        continue;
      }
      taken.insert(&*it);
      add(LeadKind::kOtherExtension, folder + it->name, std::move(why), 0, kModelFolder);
    }
    // The listing is sorted by upper-cased name, so it is searched in place
    // as the list index is: the folder costs nothing to index, and a name
    // costs the names near it, not the whole folder.
    std::vector<std::pair<size_t, int>> near;
    size_t steps = 0;
    const auto byte_at = [&entries](size_t i, size_t depth) {
      const std::string& name = entries[i].upper;
      return depth < name.size() ? static_cast<int>(static_cast<unsigned char>(name[depth])) : kNearMissEnd;
    };
    if (!FindNearSorted(entries.size(), byte_at, upper, 2, NearMissIndex::kLookUpSteps, steps,
                        [&near](size_t i, int edits) {
                          near.emplace_back(i, edits);
                          return true;
                        })) {
      ++cut_short_;
    }
    folder_steps_ += steps;
    // Only the closest few can be leads: they come before every lead of
    // another place as close, and among themselves by name.
    std::erase_if(near, [&](const std::pair<size_t, int>& match) {
      const FolderListing::Entry& entry = entries[match.first];
      return entry.upper == upper || taken.count(&entry) != 0 || context_.KindOf(folder, entry) != EntryKind::kRegular;
    });
    const auto closer = [&entries](const std::pair<size_t, int>& a, const std::pair<size_t, int>& b) {
      return a.second != b.second ? a.second < b.second : entries[a.first].name < entries[b.first].name;
    };
    const size_t kept = std::min(near.size(), kMaxLeads);
    std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(kept), near.end(), closer);
    near.resize(kept);
    for (const auto& [i, edits] : near) {
      add(LeadKind::kNearMissFile, folder + entries[i].name,
          "a similar name in the model's folder (" + Edits(edits) + ")", edits, kModelFolder);
    }
  }

  // 2. The parent folder and its other subfolders, as far as they were
  // listed here. The folder itself holds no regular file of the name, or
  // the bitmap would not be missing.
  FileSystem& fs = context_.fs();
  const Nearby* nearby = NearbyOf(folder);
  const auto parent = FolderAbove(folder);
  const auto place_of = [&parent](std::string_view other) {
    if (parent && other == *parent) return kParentFolder;
    if (parent && FolderAbove(other) == *parent) return kSiblingFolder;
    return kWalkedFolder;
  };
  const auto add_same_name = [&](std::string path, Place place) {
    add(LeadKind::kSameName, std::move(path),
        place == kParentFolder    ? "the same name, in the parent folder"
        : place == kSiblingFolder ? "the same name, in a sibling folder"
                                  : "the same name, in a folder checked earlier",
        0, place);
  };
  if (nearby != nullptr) {
    if (const auto found = nearby->by_name.find(upper); found != nearby->by_name.end()) {
      for (const auto& [at, kind, name] : found->second) {
        if (nearby->folders[at] == folder) continue;
        std::string path = nearby->folders[at] + name;
        if ((kind == EntryKind::kUnknown ? fs.KindOf(path) : kind) != EntryKind::kRegular) continue;
        add_same_name(std::move(path), at == 0 && nearby->folders[0] == *parent ? kParentFolder : kSiblingFolder);
      }
    }
  }

  // 3. The folders walked before this one (the parent and the walked
  // subfolders among them), those sharing most of its path first.
  const auto seen_above = [&](std::string_view walked_folder) {
    return walked_folder == folder || (nearby != nullptr && nearby->listed.count(std::string(walked_folder)) != 0);
  };
  size_t walked_leads = 0;
  for (const auto& place : walked_.Nearest(tested, folder, 2 * kMaxLeads, seen_above)) {
    if (walked_leads == kMaxLeads) break;
    std::string path = std::string(place.folder) + std::string(place.name);
    if ((place.kind == EntryKind::kUnknown ? fs.KindOf(path) : place.kind) != EntryKind::kRegular) continue;
    add_same_name(std::move(path), place_of(place.folder));
    ++walked_leads;
  }

  // 4. The volume lists, which the game searches for the bitmap's own name
  // exactly: a listed name within two edits, or equal but for case. A listed
  // name comes after every other lead as close to the name, so the lists
  // are searched only as far as a listed name could still be among the
  // first leads.
  const auto closer = [&candidates](int rank) {
    return static_cast<size_t>(std::count_if(candidates.begin(), candidates.end(),
                                             [rank](const Candidate& c) { return c.name_rank <= rank; }));
  };
  int list_edits = -1;
  if (closer(3) < kMaxLeads) {
    list_edits = 2;
  } else if (closer(2) < kMaxLeads) {
    list_edits = 1;
  } else if (closer(0) < kMaxLeads) {
    list_edits = 0;
  }
  if (list_edits >= 0) {
    auto cached = listed_near_misses_.find(std::string(own));
    if (cached == listed_near_misses_.end() || cached->second.edits < list_edits) {
      if (listed_near_misses_.size() >= kMaxListedNearMisses) listed_near_misses_.clear();
      // One more than needed: the name itself may stand in a list in a form
      // the look-up does not take (beside a comma).
      ListedNearMisses found{list_edits, ListIndex().Find(own, list_edits, kMaxLeads + 1)};
      std::erase_if(found.matches, [own](const auto& match) { return match.name == own; });
      if (found.matches.size() > kMaxLeads) found.matches.resize(kMaxLeads);
      cached = listed_near_misses_.insert_or_assign(std::string(own), std::move(found)).first;
    }
    for (const auto& match : cached->second.matches) {
      if (match.edits > list_edits) continue;
      const std::string list(kListNames[match.source]);
      add(LeadKind::kNearMissListed, std::string(match.name),
          match.edits == 0 ? "listed in " + list + " in other letter case; the lists tell case apart"
                           : "a similar name listed in " + list + " (" + Edits(match.edits) + ")",
          match.edits, kVolumeList);
    }
  }

  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.name_rank != b.name_rank) return a.name_rank < b.name_rank;
    if (a.place != b.place) return a.place < b.place;
    return a.lead.path < b.lead.path;
  });
  for (Candidate& candidate : candidates) {
    if (facts.leads.size() == kMaxLeads) break;
    const bool repeated = std::any_of(facts.leads.begin(), facts.leads.end(), [&candidate](const BitmapLead& lead) {
      return lead.kind == candidate.lead.kind && lead.path == candidate.lead.path;
    });
    if (!repeated) facts.leads.push_back(std::move(candidate.lead));
  }
  // Only the leads shown are judged, each by its header alone.
  for (BitmapLead& lead : facts.leads) lead.form = JudgedForm(lead);
}

LeadForm FactFinder::JudgedForm(const BitmapLead& lead) {
  if (lead.kind == LeadKind::kNotAFile || lead.kind == LeadKind::kNearMissListed) return LeadForm::kNotJudged;
  if (const auto kept = lead_forms_.find(lead.path); kept != lead_forms_.end()) return kept->second;
  const BitmapHeaderRead read = ReadBitmapHeader(lead.path, context_.fs());
  const LeadForm form = !read.readable                          ? LeadForm::kUnreadable
                        : FormOf(read) == BitmapForm::kNeither ? LeadForm::kInvalid
                                                               : LeadForm::kValid;
  if (lead_forms_.size() >= kMaxJudgedLeads) lead_forms_.clear();
  lead_forms_.emplace(lead.path, form);
  return form;
}

BitmapFacts FactFinder::Explain(const std::string& folder, const clsBMPStatus& bitmap, bool mapped) {
  BitmapFacts facts;
  const std::string& tested = mapped ? bitmap.strMappedName : bitmap.strName;
  const int16_t status = bitmap.intStatus;
  if (status == bmpOK || status == bmpInvalid || status == bmpPhoenix) {
    std::string name;
    if (const FolderListing* listing = context_.ListingOf(folder)) {
      if (const FolderListing::Entry* chosen = context_.BitmapEntry(folder, *listing, tested)) {
        name = chosen->name;
        const auto& entries = listing->entries;
        const auto first = std::lower_bound(entries.begin(), entries.end(), chosen->upper,
                                            [](const auto& entry, const std::string& key) { return entry.upper < key; });
        for (auto it = first; it != entries.end() && it->upper == chosen->upper; ++it) {
          if (&*it != chosen && context_.KindOf(folder, *it) == EntryKind::kRegular) {
            facts.other_case_files.push_back(folder + it->name);
          }
        }
      }
    } else {
      name = tested;  // an unlisted folder is only tried by the exact name
    }
    if (!name.empty()) facts.file = folder + name;
    if (status == bmpInvalid && !name.empty()) {
      const BitmapHeaderRead* kept = context_.FailedRead(folder, name);
      const BitmapHeaderRead read = kept != nullptr ? *kept : ReadBitmapHeader(facts.file, context_.fs());
      facts.rules = InvalidBitmapRules(read, facts.file, context_.fs());
      facts.reason = ReasonText(facts.rules);
    }
  } else if (status == bmpMissing && leads_) {
    FindLeads(folder, tested, bitmap.strName, facts);
  }
  return facts;
}

void FactFinder::MarkNamed(const std::string& folder, std::vector<std::string_view>& names) {
  const FolderListing* listing = context_.ListingOf(folder);
  if (listing == nullptr) return;
  const auto& entries = listing->entries;
  named_.resize(entries.size(), false);
  // Each name once, then the entries it names, found without upper-casing
  // a copy of it.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string_view name : names) {
    auto it = std::lower_bound(entries.begin(), entries.end(), name, [](const FolderListing::Entry& entry, std::string_view key) {
      return CompareToUpper(entry.upper, key) < 0;
    });
    for (; it != entries.end() && CompareToUpper(it->upper, name) == 0; ++it) named_[static_cast<size_t>(it - entries.begin())] = true;
  }
}

std::vector<std::string> FactFinder::Orphans(const std::string& folder) {
  std::vector<std::string> orphans;
  const FolderListing* listing = context_.ListingOf(folder);
  if (listing == nullptr) return orphans;
  const auto& entries = listing->entries;
  named_.resize(entries.size(), false);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!named_[i] && IsBitmapFileName(entries[i].upper) && context_.KindOf(folder, entries[i]) == EntryKind::kRegular) {
      orphans.push_back(entries[i].name);
    }
  }
  return orphans;
}

void FactFinder::FindFacts(const clsFolderStatus& record, const std::string& folder,
                           const std::vector<std::string>* model_paths, bool mapped_examined, RecordPart part,
                           SectionFacts& facts) {
  facts.bitmaps.clear();
  facts.models.clear();
  facts.orphans.clear();
  facts.models.resize(record.colModels.size());
  // A file run's models each have their folder; the keys below view them.
  std::vector<std::string> model_folders;
  if (folder.empty() && model_paths != nullptr) {
    model_folders.reserve(record.colModels.size());
    for (size_t i = 0; i < record.colModels.size(); ++i) {
      model_folders.push_back(i < model_paths->size() ? SplitPath((*model_paths)[i]).folder : std::string());
    }
  }
  // The same names in the same folder, with the same status, have the same
  // facts.
  std::unordered_map<FactKey, uint32_t, FactKeyHash> known;
  // The names the models give, own and mapped, each at least once, for
  // the orphans.
  std::vector<std::string_view> named;
  for (size_t i = 0; i < record.colModels.size(); ++i) {
    const clsModelStatus& model = record.colModels[i];
    const std::string& model_folder = model_folders.empty() ? folder : model_folders[i];
    const auto place = [&](const clsBMPStatus& bitmap, bool mapped) -> uint32_t {
      if (mapped && !mapped_examined) {
        named.push_back(bitmap.strName);
        named.push_back(bitmap.strMappedName);
        return kNotExamined;
      }
      const FactKey key{model_folder, mapped ? bitmap.strMappedName : bitmap.strName,
                        mapped ? std::string_view(bitmap.strName) : std::string_view(), bitmap.intStatus};
      const auto [slot, added] = known.emplace(key, static_cast<uint32_t>(facts.bitmaps.size()));
      if (added) {
        facts.bitmaps.push_back(Explain(model_folder, bitmap, mapped));
        named.push_back(key.tested);
        if (mapped) named.push_back(key.own);
      }
      return slot->second;
    };
    ModelFacts& of = facts.models[i];
    of.mapped.reserve(model.colMappedBitmaps.size());
    for (const clsBMPStatus& bitmap : model.colMappedBitmaps) of.mapped.push_back(place(bitmap, true));
    of.standard.reserve(model.colStandardBitmaps.size());
    for (const clsBMPStatus& bitmap : model.colStandardBitmaps) of.standard.push_back(place(bitmap, false));
  }
  if (folder.empty()) return;
  if (part.first) named_.clear();
  MarkNamed(folder, named);
  if (part.last) {
    facts.orphans = Orphans(folder);
    named_ = {};
  }
}

size_t FactFinder::NearMissSteps() const { return folder_steps_ + (list_index_ ? list_index_->steps() : 0); }

size_t FactFinder::NearMissesCutShort() const {
  return cut_short_ + (list_index_ ? list_index_->cut_short() : 0);
}

size_t FactFinder::LeadIndexBytes() const {
  size_t bytes = walked_.MemoryBytes();
  bytes += nearby_bytes_;
  for (const std::string& folder : walked_folders_) bytes += folder.capacity() + sizeof(folder) + 16;
  for (const auto& [folder, names] : subfolders_) {
    bytes += folder.capacity() + sizeof(folder) + sizeof(names) + 16;
    for (const std::string& name : names) bytes += name.capacity() + sizeof(name);
  }
  if (list_index_) bytes += list_index_->MemoryBytes();
  for (const auto& [name, found] : listed_near_misses_) {
    bytes += name.capacity() + sizeof(name) + 24 + found.matches.capacity() * sizeof(NearMissIndex::Match);
  }
  return bytes;
}
