// Facts a run tells beside its records when asked for them: which file
// decided a bitmap's status, why a file is not valid, where a missing bitmap
// may be, and which bitmap files of a folder no model names. Plain records,
// like the check records they stand beside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// What a lead for a missing bitmap is.
enum class LeadKind : uint8_t {
  kSameName,        // a file of that name (case ignored) in another folder
  kNotAFile,        // an entry of that name in the model's folder that is no regular file
  kOtherExtension,  // the same name with another image extension, or a copy (wing.bmp.bak)
  kNearMissFile,    // a file of the model's folder whose name is within two edits
  kNearMissListed,  // a name in a volume list within two edits, or equal but for case
};

// What a lead that is a file holds, by the header tests.
enum class LeadForm : uint8_t {
  kNotJudged,   // no file: a listed name, or an entry that is no regular file
  kValid,       // a valid BMP or PBMP
  kInvalid,     // neither form
  kUnreadable,  // could not be read
};

struct BitmapLead {
  LeadKind kind = LeadKind::kSameName;
  // The folder and file name; for a listed name, the name as listed.
  std::string path;
  std::string why;  // in plain words
  int edits = 0;    // for near misses: edits between the names, case ignored
  LeadForm form = LeadForm::kNotJudged;
};

// Why an invalid bitmap's file is neither form, one part each: the header
// rules it breaks, or what keeps it from being judged by them.
enum class HeaderRule : uint8_t {
  kUnreadable,  // the file cannot be read
  kChangedToBmp,   // it reads as a valid BMP now
  kChangedToPbmp,  // it reads as a valid PBMP now
  kNotABitmap,  // neither a BMP's nor a PBMP's magic
  kBmpHeaderSize,
  kBmpBitsPerPixel,
  kBmpCompression,
  kBmpPlanes,
  kBmpColoursUsed,
  kBmpImportantColours,
  kBmpPixelOffset,
  kBmpFileSize,
  kBmpDataSize,
  kPbmpHeadBlock,  // the "head" tag and the block's length
  kPbmpValue16,
  kPbmpValues28And32,
  kPbmpDataTag,
  kPbmpDataSize,
  kPbmpLength,
  kPbmpFileSize,
};

struct FailedRule {
  HeaderRule rule = HeaderRule::kUnreadable;
  std::string text;  // what is wrong, with the numbers
};

// The words of a file that reads as valid now (kChangedToBmp or
// kChangedToPbmp): it changed during the run, or, for a report older than
// the file, since it.
inline std::string ChangedRuleText(HeaderRule rule, bool since_run) {
  return std::string(rule == HeaderRule::kChangedToPbmp ? "reads now as a valid PBMP" : "reads now as a valid BMP") +
         (since_run ? "; it changed since the run" : "; it changed during the run");
}

struct BitmapFacts {
  // The file whose form decided the status: its folder and its name on
  // disk; empty when no file did (listed, missing, not examined).
  std::string file;
  // Other regular files of that folder whose names equal the file's but for
  // case; the game's look-up ignores case, so any of them could be taken.
  std::vector<std::string> other_case_files;
  // For an invalid bitmap: why the file is neither form, every part in
  // the order the rules are named, and the same in one text.
  std::vector<FailedRule> rules;
  std::string reason;
  // For a missing bitmap: where it may be, closest first, at most three.
  std::vector<BitmapLead> leads;
};

inline constexpr size_t kMaxLeads = 3;

// The facts of one folder record: the facts of each distinct bitmap once,
// and for each bitmap of the record the position of its facts.
struct ModelFacts {
  std::vector<uint32_t> mapped;    // one per colMappedBitmaps entry
  std::vector<uint32_t> standard;  // one per colStandardBitmaps entry
};

// The position of a mapped bitmap that was not examined: it has no facts.
inline constexpr uint32_t kNotExamined = std::numeric_limits<uint32_t>::max();

struct SectionFacts {
  std::vector<BitmapFacts> bitmaps;
  std::vector<ModelFacts> models;  // one per colModels entry
  // Bitmap files of a checked folder that no model of it names, by own or
  // mapped name; none for a file run.
  std::vector<std::string> orphans;
};

// The facts of bitmap `index` of model `model` (its mapped or its other
// bitmaps); nullptr when it was not examined.
inline const BitmapFacts* FactsOf(const SectionFacts& facts, size_t model, bool mapped, size_t index) {
  const ModelFacts& of = facts.models[model];
  const uint32_t at = (mapped ? of.mapped : of.standard)[index];
  return at == kNotExamined ? nullptr : &facts.bitmaps[at];
}
