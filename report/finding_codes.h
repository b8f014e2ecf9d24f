// The findings a report can show, each with a stable code and a severity:
// the words scripts and CI outputs rely on, whatever the report's own texts
// say. The one table of them is kFindingCodes.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_lines.h"
#include "report/report_sink.h"

enum class Severity : uint8_t { kNote, kWarning, kError };

enum class FindingCode : uint8_t {
  kMissingBitmap,
  kInvalidBitmap,
  kNoDts,
  kNoDml,
  kDtsMismatch,
  kUnreadableModel,
  kUnreadableFolder,
  kInVolumeList,
  kFoundAsOtherCase,
};

struct FindingCodeRow {
  FindingCode code;
  std::string_view name;
  Severity severity;
};

// In the order of FindingCode.
inline constexpr std::array<FindingCodeRow, 9> kFindingCodes = {{
    {FindingCode::kMissingBitmap, "missing-bitmap", Severity::kError},
    {FindingCode::kInvalidBitmap, "invalid-bitmap", Severity::kError},
    {FindingCode::kNoDts, "no-dts", Severity::kWarning},
    {FindingCode::kNoDml, "no-dml", Severity::kWarning},
    {FindingCode::kDtsMismatch, "dts-mismatch", Severity::kWarning},
    {FindingCode::kUnreadableModel, "unreadable-model", Severity::kError},
    {FindingCode::kUnreadableFolder, "unreadable-folder", Severity::kError},
    {FindingCode::kInVolumeList, "in-volume-list", Severity::kNote},
    {FindingCode::kFoundAsOtherCase, "found-as-other-case", Severity::kNote},
}};

// A set of codes, such as those muted by --ignore.
using FindingCodeSet = std::bitset<kFindingCodes.size()>;

constexpr const FindingCodeRow& CodeRow(FindingCode code) { return kFindingCodes[static_cast<size_t>(code)]; }
constexpr std::string_view CodeName(FindingCode code) { return CodeRow(code).name; }
constexpr Severity CodeSeverity(FindingCode code) { return CodeRow(code).severity; }

// "error", "warning", "note".
std::string_view SeverityName(Severity severity);

// The code of that name; nullopt for none.
std::optional<FindingCode> FindingCodeNamed(std::string_view name);

// The findings of one report line, at most two: the one its status shows
// (a model's, a bitmap's, a folder that could not be read), then
// found-as-other-case for a bitmap whose file differs in case from its name
// or shares its name with others, which only a section with facts tells.
struct LineFindings {
  std::array<FindingCode, 2> codes{};
  size_t size = 0;
  const FindingCode* begin() const { return codes.data(); }
  const FindingCode* end() const { return codes.data() + size; }
  bool empty() const { return size == 0; }
};
LineFindings FindingsOfLine(const ReportSection& section, const ReportLine& line);

// The same from the records, whatever lines the options show: a model's
// (or a lone DTS file's) status, and an examined bitmap's status with its
// facts, when the section has them.
LineFindings ModelFindings(const clsModelStatus& model);
LineFindings BitmapFindings(const clsBMPStatus& bitmap, bool examined, const BitmapFacts* facts);

// What fails a run (--fail-on) and which codes count for nothing (--ignore).
// The exit status and the CI outputs follow it; the RTF and the text do not.
struct FindingGate {
  enum class FailOn : uint8_t {
    kProblem,  // any problem the report shows (errors and warnings)
    kError,
    kWarning,  // warnings and errors
    kNever,
  };
  FailOn fail_on = FailOn::kProblem;
  FindingCodeSet ignored;

  bool Ignores(FindingCode code) const { return ignored.test(static_cast<size_t>(code)); }
  // Whether a finding of `code` that is not ignored fails the run.
  bool Fails(FindingCode code) const;
};

// Counts of findings per code.
using FindingCounts = std::array<int64_t, kFindingCodes.size()>;

// Counts the findings of the lines it is fed.
class FindingTally final : public ReportSink {
 public:
  void InitialiseReport() override {
    counts_ = {};
    unreadable_.clear();
  }
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* /*closing_line*/) override {}

  void Add(FindingCode code) { ++counts_[static_cast<size_t>(code)]; }
  const FindingCounts& counts() const { return counts_; }
  // Whether some finding fails the run under `gate`.
  bool Fails(const FindingGate& gate) const;

  // The model files that could not be read, as the run named them, and why.
  struct Unreadable {
    std::string path;
    std::string reason;
  };
  const std::vector<Unreadable>& unreadable() const { return unreadable_; }

 private:
  FindingCounts counts_ = {};
  std::vector<Unreadable> unreadable_;
};
