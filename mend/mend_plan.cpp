/*
 * Turns the invalid and missing bitmaps a run reports into a plan of mend actions, and shows that
 * plan as text or JSON. MendPlanner gathers problems section by section through GenerateReport.
 * After the run, Plan takes them in that order and looks at headers, leads, nearby folders and the
 * walked bitmaps through the given FileSystem. For each target file it chooses one action: a sure
 * convert, convert-from or copy, an unsure list of suggestions, or a cannot with its reason.
 * PickSuggestion can later turn an unsure action into a copy, and PlanText and PlanJson only read
 * the finished plan.
 */
#include "mend/mend_plan.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "facts/bitmap_header_facts.h"
#include "facts/bitmap_reasons.h"
#include "model_check/bitmap_formats.h"
#include "model_check/folder_check.h"
#include "model_check/mod_utils.h"
#include "platform/file_path.h"
#include "report/json_report.h"
#include "report/name_text.h"

namespace {

// Sibling folders listed for a missing bitmap's copies, at most.
constexpr size_t kMaxSiblings = 1000;

// Why a header the rules reject is rewritten, from its fields.
std::string HeaderWords(const BitmapHeaderFacts& facts) {
  // Any header kind other than BMP gets the same words, whatever else its fields hold.
  if (facts.kind != HeaderKind::kBmp) return "not a BMP file";
  // Builds, for example, "a BMP of 24 bits per pixel, " plus the dimensions; a compression of 1
  // then appends ", RLE8 compressed".
  std::string words = "a BMP of " + std::to_string(facts.bits_per_pixel) + " bits per pixel, " + DimensionsText(facts);
  switch (facts.compression) {
    // Compression 0 adds nothing, since an uncompressed BMP needs no mention.
    case 0: break;
    case 1: words += ", RLE8 compressed"; break;
    case 2: words += ", RLE4 compressed"; break;
    case 3: words += ", with bit fields"; break;
    default: words += ", compression " + std::to_string(facts.compression); break;
  }
  return words;
}

// One candidate file for a missing bitmap.
struct Candidate {
  MendKind kind = MendKind::kCopy;
  std::string path;
  std::string why;
};

// The bitmap files of the folders around a model's, by upper-cased name.
struct Around {
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> by_name;  // path, why
};

}  // namespace

std::string_view MendKindText(MendKind kind) {
  switch (kind) {
    case MendKind::kConvert: return "convert";
    case MendKind::kConvertFrom: return "convert-from";
    case MendKind::kCopy: return "copy";
    case MendKind::kUnsure: return "unsure";
    case MendKind::kCannot: return "cannot";
  }
  // Reached only for a value outside the enum, which then reads as an empty kind.
  return "";
}

bool IsSure(MendKind kind) {
  return kind == MendKind::kConvert || kind == MendKind::kConvertFrom || kind == MendKind::kCopy;
}

FileRead ReadSource(FileSystem& fs, const std::string& path) { return fs.ReadWholeFileUpTo(path, kMaxSourceBytes); }

std::string ReadErrorText(FileSystem& fs, const std::string& path, int error, size_t max_bytes) {
  // Only a too-large failure gets sizes; any other error is the system's text.
  if (error != kFileTooLargeError) return ErrorText(error);
  const std::string most = WithThousands(static_cast<int64_t>(max_bytes));
  // The size is given only when it can be read and really exceeds the limit. With max_bytes
  // 67108864 and a file of 3221225472 bytes, this gives "the file is 3,221,225,472 bytes; the mend
  // reads at most 67,108,864".
  if (const auto size = fs.FileSize(path); size && static_cast<uint64_t>(*size) > max_bytes) {
    return "the file is " + WithThousands(*size) + " bytes; the mend reads at most " + most;
  }
  // Fallback when the size is unknown or no longer over the limit, for example after the file
  // shrank between the read and this call.
  return "the file is larger than the " + most + " bytes the mend reads";
}

std::string Sha256Hex(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Each digest byte becomes two characters, high nibble first: 0xA7 gives "a7", so the result is
  // 64 characters long.
  for (const uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

void MendPlanner::GenerateReport(const ReportSection& section) {
  // A section without its record or facts adds no problems, so a run that did not carry facts
  // plans nothing from it.
  if (section.record == nullptr || section.facts == nullptr) return;
  const clsFolderStatus& record = *section.record;
  for (size_t i = 0; i < record.colModels.size(); ++i) {
    const clsModelStatus& model = record.colModels[i];
    const std::string model_path = ModelFilePath(section, i);
    // An empty section folder falls back to the model file's own folder, which keeps
    // Problem::folder ending in "/" as the target path built in Plan needs.
    const std::string folder =
        section.folder_path.empty() ? SplitPath(model_path).folder : std::string(section.folder_path);
    const auto add = [&](const clsBMPStatus& bitmap, bool mapped, size_t index) {
      // Only invalid and missing bitmaps are mendable; every other status is passed over.
      if (bitmap.intStatus != bmpInvalid && bitmap.intStatus != bmpMissing) return;
      // A bitmap with no facts (one not examined) cannot be planned and is skipped.
      const BitmapFacts* facts = FactsOf(*section.facts, i, mapped, index);
      if (facts == nullptr) return;
      problems_.push_back(Problem{bitmap.intStatus, model_path, folder,
                                  mapped ? bitmap.strMappedName : bitmap.strName, *facts});
    };
    // Mapped bitmaps are queued before standard ones, and this order decides which problem claims
    // a shared target first in Plan.
    for (size_t b = 0; b < model.colMappedBitmaps.size(); ++b) add(model.colMappedBitmaps[b], true, b);
    for (size_t b = 0; b < model.colStandardBitmaps.size(); ++b) add(model.colStandardBitmaps[b], false, b);
  }
}

MendPlan MendPlanner::Plan(FileSystem& fs, const WalkedBitmaps* walked) const {
  MendPlan plan;
  // Each file written is planned once: the first problem that targets it takes it, and later ones
  // are dropped.
  std::set<std::string> targets;
  std::map<std::string, Around> around;  // by parent folder

  // The bitmap files of `folder`'s parent and of its other subfolders.
  const auto around_of = [&](const std::string& folder) -> const Around* {
    const auto parent = FolderAbove(folder);
    if (!parent) return nullptr;
    // The entry is inserted before the listing, so a parent that cannot be listed is cached as
    // empty and is not listed again.
    const auto [slot, added] = around.try_emplace(*parent);
    if (!added) return &slot->second;
    const auto entries = fs.ListFolder(*parent);
    if (!entries) return &slot->second;
    size_t siblings = 0;
    for (const FolderEntry& entry : *entries) {
      // The parent from FolderAbove ends in "/", so names are joined to it directly.
      const std::string path = *parent + entry.name;
      // Some listings leave the kind unknown; those entries are asked about one by one.
      const EntryKind kind = entry.kind == EntryKind::kUnknown ? fs.KindOf(path) : entry.kind;
      const std::string upper = modUtils::AsciiUpper(entry.name);
      if (kind == EntryKind::kRegular && IsBitmapFileName(upper)) {
        // Only regular files of the parent itself are checked for kind here; files inside siblings
        // are checked later by add_copy.
        slot->second.by_name[upper].emplace_back(path, "the same name, in the parent folder");
      }
      // The backup folder and the model's own folder are not searched, so earlier backups and the
      // missing file's own folder never become copy sources.
      if (kind != EntryKind::kFolder || entry.name == kBackupFolderName || path + "/" == folder) continue;
      if (siblings++ == kMaxSiblings) continue;
      const auto inside = fs.ListFolder(path + "/");
      if (!inside) continue;
      for (const FolderEntry& file : *inside) {
        const std::string file_path = path + "/" + file.name;
        const std::string file_upper = modUtils::AsciiUpper(file.name);
        if (!IsBitmapFileName(file_upper)) continue;
        slot->second.by_name[file_upper].emplace_back(file_path, "the same name, in a sibling folder");
      }
    }
    return &slot->second;
  };

  // The source read, its digest kept; false, why in the reason, when it
  // cannot be.
  const auto read_source = [&](const std::string& path, MendAction& action, FileRead& read) -> bool {
    // The whole source is read, up to kMaxSourceBytes, both to prove it can be read and to fix its
    // digest for the later check that it has not changed.
    read = ReadSource(fs, path);
    if (!read.ok()) {
      // The reason already holds the why, so failures are appended after "; ".
      action.reason += read.error == kFileTooLargeError ? "; " + ReadErrorText(fs, path, read.error, kMaxSourceBytes)
                                                        : "; it cannot be read: " + ErrorText(read.error);
      return false;
    }
    action.source_digest = Sha256Hex(read.bytes);
    return true;
  };

  // How a source would be converted, in words; false when it cannot be.
  const auto conversion_words = [&](const std::string& path, MendAction& action) -> bool {
    FileRead read;
    if (!read_source(path, action, read)) return false;
    // The format is judged from the bytes together with the file name.
    const auto format = ImageFormatOf(read.bytes, SplitPath(path).name);
    if (!format) {
      action.reason += "; not an image this tool reads";
      return false;
    }
    std::string error;
    const auto look = LookAtImage(read.bytes, *format, error);
    if (!look) {
      action.reason += "; a " + std::string(ImageFormatText(*format)) + " that cannot be converted: " + error;
      return false;
    }
    // An alpha channel is noted so the plan can say it is laid over black.
    action.alpha = look->alpha;
    return true;
  };

  for (const Problem& problem : problems_) {
    MendAction action;
    action.model = problem.model;
    action.bitmap = problem.tested;
    if (problem.status == bmpInvalid) {
      // 1. An invalid file beside the model, rewritten where it lies.
      if (problem.facts.file.empty() || !targets.insert(problem.facts.file).second) continue;
      const BitmapHeaderRead read = ReadBitmapHeader(problem.facts.file, fs);
      const BitmapHeaderFacts header = DescribeBitmapHeader(read);
      // An unreadable header or a PBMP header gets no action at all: only BMP-shaped or foreign
      // files are rewritten in place.
      if (!read.readable || header.kind == HeaderKind::kPbmp) continue;
      action.kind = MendKind::kConvert;
      action.source = action.target = problem.facts.file;
      action.reason = HeaderWords(header);
      // A source that cannot be converted stays in the plan as kCannot, with the reason why.
      if (!conversion_words(action.source, action)) action.kind = MendKind::kCannot;
      plan.actions.push_back(std::move(action));
      continue;
    }

    // A missing bitmap: made from its stem in another format beside the
    // model, or copied from the one file of its name around.
    const std::string target = problem.folder + problem.tested;
    // Folder ends in "/" or is empty, so this is the path the check looked for, for example
    // "models/" + "WING.BMP".
    if (!targets.insert(target).second) continue;
    action.target = target;
    std::vector<Candidate> candidates;
    std::vector<MendSuggestion> near;
    for (const BitmapLead& lead : problem.facts.leads) {
      if (lead.kind == LeadKind::kOtherExtension) {
        // Another extension of the same stem is a conversion candidate. Near misses only become
        // suggestions, and the other lead kinds are not used here.
        candidates.push_back({MendKind::kConvertFrom, lead.path, lead.why});
      } else if (lead.kind == LeadKind::kNearMissFile || lead.kind == LeadKind::kNearMissListed) {
        near.push_back({lead.path, lead.why});
      }
    }
    const std::string upper = modUtils::AsciiUpper(problem.tested);
    std::set<std::string> seen;
    // Copy candidates must be regular files and are deduplicated by resolved path, so one file
    // reached through two paths counts once.
    const auto add_copy = [&](const std::string& path, const std::string& why) {
      if (fs.KindOf(path) != EntryKind::kRegular) return;
      const auto resolved = fs.ResolvedPath(path);
      if (!seen.insert(resolved ? *resolved : path).second) return;
      candidates.push_back({MendKind::kCopy, path, why});
    };
    if (const Around* nearby = around_of(problem.folder)) {
      if (const auto found = nearby->by_name.find(upper); found != nearby->by_name.end()) {
        for (const auto& [path, why] : found->second) add_copy(path, why);
      }
    }
    if (walked != nullptr) {
      for (const WalkedBitmaps::Place& place : walked->Find(problem.tested)) {
        // A bitmap in the model's own folder would not be missing, so those places are passed
        // over.
        if (place.folder == problem.folder) continue;
        add_copy(std::string(place.folder) + std::string(place.name), "the same name, in a folder of the run");
      }
    }

    // Only a single candidate is sure. A wing.png lead together with a WING.BMP in a sibling
    // folder makes two candidates, and the action becomes unsure.
    if (candidates.size() == 1) {
      const Candidate& only = candidates.front();
      action.kind = only.kind;
      action.source = only.path;
      action.reason = only.why;
      // A copy source that is neither valid form is converted on the way instead of copied as it
      // is.
      if (only.kind == MendKind::kCopy && TestBitmapForms(only.path, fs) == BitmapForm::kNeither) {
        action.convert = true;
        action.reason += "; not valid, so converted";
      }
      FileRead read;
      // Conversions are checked all the way through to LookAtImage. A plain copy only needs a
      // readable source and its digest.
      const bool usable = action.kind == MendKind::kConvertFrom || action.convert
                              ? conversion_words(action.source, action)
                              : read_source(action.source, action, read);
      if (!usable) action.kind = MendKind::kCannot;
      plan.actions.push_back(std::move(action));
      continue;
    }
    // Nothing found, not even a similar name, leaves the bitmap out of the plan.
    if (candidates.empty() && near.empty()) continue;
    action.kind = MendKind::kUnsure;
    action.reason = candidates.empty() ? "only similar names" : "more than one file may be meant";
    // Suggestions list the full candidates first, then the near misses.
    for (const Candidate& candidate : candidates) action.suggestions.push_back({candidate.path, candidate.why});
    action.suggestions.insert(action.suggestions.end(), near.begin(), near.end());
    plan.actions.push_back(std::move(action));
  }
  return plan;
}

bool PickSuggestion(MendAction& action, const std::string& path, FileSystem& fs) {
  // Only an unsure action with a target can be picked; sure and cannot actions are refused.
  if (action.kind != MendKind::kUnsure || action.target.empty()) return false;
  const auto picked = std::find_if(action.suggestions.begin(), action.suggestions.end(),
                                   [&path](const MendSuggestion& suggestion) { return suggestion.path == path; });
  if (picked == action.suggestions.end() || fs.KindOf(path) != EntryKind::kRegular) return false;
  const FileRead read = ReadSource(fs, path);
  if (!read.ok()) return false;
  // Changes go to a copy, so every false return leaves the caller's action untouched.
  MendAction sure = action;
  sure.kind = MendKind::kCopy;
  sure.source = path;
  sure.reason = "picked: " + picked->why;
  sure.source_digest = Sha256Hex(read.bytes);
  sure.suggestions.clear();
  sure.convert = TestBitmapForms(path, fs) == BitmapForm::kNeither;
  if (sure.convert) {
    const auto format = ImageFormatOf(read.bytes, SplitPath(path).name);
    std::string error;
    const auto look = format ? LookAtImage(read.bytes, *format, error) : std::nullopt;
    // A source that is not valid must also be convertible, or the pick is refused.
    if (!look) return false;
    sure.alpha = look->alpha;
    sure.reason += "; not valid, so converted";
  }
  action = std::move(sure);
  return true;
}

namespace {

std::string Shown(std::string_view path) { return FileNameText(path); }

// Whether the bytes a sure action writes are an 8-bit BMP made from its source.
bool Converts(const MendAction& action) {
  // Convert and convert-from always write a converted BMP; a copy does so only when its source was
  // not valid.
  return IsSure(action.kind) && (action.kind != MendKind::kCopy || action.convert);
}

}  // namespace

size_t SureSteps(const MendPlan& plan) {
  return static_cast<size_t>(std::count_if(plan.actions.begin(), plan.actions.end(),
                                           [](const MendAction& action) { return IsSure(action.kind); }));
}

std::string PlanText(const MendPlan& plan) {
  const size_t sure = SureSteps(plan);
  // Unsure is what remains: with 5 actions, 3 sure and 1 cannot, this prints "Mend plan: 3
  // actions, 1 unsure, 1 cannot be mended".
  const size_t cannot = static_cast<size_t>(std::count_if(
      plan.actions.begin(), plan.actions.end(), [](const MendAction& action) { return action.kind == MendKind::kCannot; }));
  std::string text = "Mend plan: " + std::to_string(sure) + (sure == 1 ? " action" : " actions") + ", " +
                     std::to_string(plan.actions.size() - sure - cannot) + " unsure";
  if (cannot != 0) text += ", " + std::to_string(cannot) + " cannot be mended";
  text += "\n";
  const std::string colours = plan.palette.empty() ? "its own colours" : "the palette of " + Shown(plan.palette);
  const std::string dither = plan.dither ? "dithering on" : "dithering off";
  for (const MendAction& action : plan.actions) {
    text += "  ";
    std::string kind(MendKindText(action.kind));
    // Pads the kind to 13 characters, one more than "convert-from", so the paths line up. The
    // continuation lines are indented 15 spaces, the 2-space indent plus this column.
    kind.resize(13, ' ');
    text += kind;
    // An in-place convert, or an unsure action with no source, shows only the target.
    if (action.source.empty() || action.source == action.target) {
      text += Shown(action.target);
    } else {
      text += Shown(action.source) + " -> " + Shown(action.target);
    }
    text += "\n               why: " + Shown(action.reason) + "\n";
    if (Converts(action)) {
      text += "               to an uncompressed 8-bit BMP, 256 palette entries, with " + colours +
              " (more than 256 quantised, " + dither + ")";
      if (action.alpha) text += "; its alpha channel laid over black";
      text += "\n";
    }
    // Unsure and cannot actions also name the model that wants the bitmap, and list any
    // suggestions.
    if (!IsSure(action.kind)) {
      text += "               named by " + Shown(action.model) + "\n";
      for (const MendSuggestion& suggestion : action.suggestions) {
        text += "               maybe " + Shown(suggestion.path) + ": " + Shown(suggestion.why) + "\n";
      }
    }
  }
  return text;
}

std::string PlanJson(const MendPlan& plan) {
  // Built by hand in a fixed key order; every string value goes through the JSON helpers, which
  // escape it.
  std::string out = "{\"format\":\"brindleck-mend-plan\",\"version\":1,\"palette\":";
  if (plan.palette.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, plan.palette);
  }
  out += ",\"dither\":";
  out += plan.dither ? "true" : "false";
  out += ",\"actions\":[";
  bool first = true;
  for (const MendAction& action : plan.actions) {
    if (!first) out += ',';
    first = false;
    out += "{\"kind\":";
    AppendJsonString(out, MendKindText(action.kind));
    out += ',';
    AppendJsonName(out, "model", action.model, NameKind::kFileName);
    out += ',';
    AppendJsonName(out, "bitmap", action.bitmap, NameKind::kBitmapName);
    out += ',';
    // An empty source, as for unsure actions, is written as null rather than as an empty name.
    if (action.source.empty()) {
      out += "\"source\":null";
    } else {
      AppendJsonName(out, "source", action.source, NameKind::kFileName);
    }
    out += ',';
    AppendJsonName(out, "target", action.target, NameKind::kFileName);
    out += ",\"reason\":";
    AppendJsonString(out, action.reason);
    out += ",\"converts\":";
    out += Converts(action) ? "true" : "false";
    out += ",\"alpha_flattened\":";
    out += action.alpha ? "true" : "false";
    out += ",\"suggestions\":[";
    for (size_t i = 0; i < action.suggestions.size(); ++i) {
      if (i != 0) out += ',';
      out += '{';
      AppendJsonName(out, "path", action.suggestions[i].path, NameKind::kFileName);
      out += ",\"why\":";
      AppendJsonString(out, action.suggestions[i].why);
      out += '}';
    }
    out += "]}";
  }
  // Closes the actions array and the document, then ends with a newline.
  out += "]}\n";
  return out;
}
