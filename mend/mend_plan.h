// The mend's plan: from a run's records and facts, one action for each
// problem that can be mended with certainty, and suggestions for those that
// cannot. Built by a sink fed the run's sections, then completed after the
// run from the bitmap files of every folder it walked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "facts/walked_bitmaps.h"
#include "mend/image_conversion.h"
#include "platform/file_system.h"
#include "report/report_sink.h"

enum class MendKind : uint8_t {
  kConvert,      // an invalid bitmap beside the model, rewritten in place
  kConvertFrom,  // a missing bitmap made from its stem in another format beside the model
  kCopy,         // a missing bitmap copied from the one file of its name elsewhere
  kUnsure,       // suggestions only, never carried out
  kCannot,       // the one file that could mend it cannot be used, and why; never carried out
};

std::string_view MendKindText(MendKind kind);
// Whether an action of this kind is carried out when chosen.
bool IsSure(MendKind kind);

// The most the mend reads of a file it converts or copies: 64 MiB.
inline constexpr size_t kMaxSourceBytes = size_t{64} << 20;

// A file the mend converts or copies, read whole when it holds at most
// kMaxSourceBytes; a larger one fails with kFileTooLargeError unread.
FileRead ReadSource(FileSystem& fs, const std::string& path);
// Why a read of at most `max_bytes` failed, in words: the system's reason,
// or "the file is 3,221,225,472 bytes; the mend reads at most 67,108,864".
std::string ReadErrorText(FileSystem& fs, const std::string& path, int error, size_t max_bytes);

struct MendSuggestion {
  std::string path;  // a file, or for a listed name the name as listed
  std::string why;
};

struct MendAction {
  MendKind kind = MendKind::kConvert;
  // The model that names the bitmap (the first, when several do) and the
  // name the check looked for.
  std::string model;
  std::string bitmap;
  std::string source;  // the file read
  std::string target;  // the file written; the source itself for kConvert
  std::string reason;  // why, in plain words
  // kCopy: the source is not valid and is converted on the way.
  bool convert = false;
  // Converting: the source has an alpha channel, laid over black.
  bool alpha = false;
  // kUnsure: the files or listed names that may be meant. kCannot has none:
  // its source is the one file there was, its reason why it cannot be used.
  std::vector<MendSuggestion> suggestions;
  // The source's bytes when planned, to notice a change before applying.
  std::string source_digest;
};

struct MendPlan {
  std::vector<MendAction> actions;
  // Where conversions take their colours: "" for each image's own, else
  // the palette file given.
  std::string palette;
  bool dither = true;
};

// The steps an application of `plan` takes: its sure actions.
size_t SureSteps(const MendPlan& plan);

// The problems of a run that a plan may mend, gathered from its sections
// (which must carry their facts).
class MendPlanner final : public ReportSink {
 public:
  explicit MendPlanner(bool mapped_examined) : mapped_examined_(mapped_examined) {}
  void InitialiseReport() override { problems_.clear(); }
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* /*closing_line*/) override {}
  bool WantsFacts() const override { return true; }

  // The plan, once the run has finished: `walked` holds the bitmap files of
  // every folder it walked (nullptr for none); files are looked at through
  // `fs`.
  MendPlan Plan(FileSystem& fs, const WalkedBitmaps* walked) const;

 private:
  struct Problem {
    int16_t status = 0;
    std::string model;
    std::string folder;  // the model's, ending in "/" or empty
    std::string tested;
    BitmapFacts facts;
  };
  bool mapped_examined_ = false;
  std::vector<Problem> problems_;
};

// Makes an unsure action sure with the suggestion the user picked by its
// path: the file is copied under the name the check looked for, converted
// when it is not valid. False, the action as it was, when `path` is none of
// its suggestions or names no file that can be used.
bool PickSuggestion(MendAction& action, const std::string& path, FileSystem& fs);

// The SHA-256 of `bytes` in lower-case hex.
std::string Sha256Hex(std::string_view bytes);

// The plan as a person reads it on a terminal: names escaped as the text
// report escapes them.
std::string PlanText(const MendPlan& plan);

// The plan as one JSON document (docs/brindleck-mend-plan-v1.schema.json).
std::string PlanJson(const MendPlan& plan);
