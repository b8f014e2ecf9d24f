/*
 * Turns report lines and raw records into finding codes and decides whether those codes fail a
 * run. StatusFinding maps a line's kind and status to at most one code. FindingsOfLine,
 * ModelFindings and BitmapFindings put that code first and then add unreadable-model or
 * found-as-other-case where it applies. FindingGate judges each code by its severity and the
 * ignore set. FindingTally counts every line's codes and keeps the unreadable model files for
 * later output.
 */
#include "report/finding_codes.h"

#include "platform/file_path.h"

namespace {

std::optional<FindingCode> StatusFinding(const ReportLine& line) {
  switch (line.kind) {
    case LineKind::kUnreadableFolder: return FindingCode::kUnreadableFolder;
    case LineKind::kModel:
      // A model-kind line without a model pointer gives no code instead of being read through
      // null.
      if (line.model == nullptr) return std::nullopt;
      switch (line.model->intStatus) {
        case modelNoDML: return FindingCode::kNoDml;
        case modelNoDTS: return FindingCode::kNoDts;
        case modelMismatch: return FindingCode::kDtsMismatch;
        default: return std::nullopt;
      }
    case LineKind::kMappedBitmap:
    case LineKind::kOtherBitmap:
      if (line.bitmap == nullptr) return std::nullopt;
      switch (line.bitmap->intStatus) {
        case bmpMissing: return FindingCode::kMissingBitmap;
        case bmpInvalid: return FindingCode::kInvalidBitmap;
        // Both volume-list statuses share one note-level code.
        case bmpInRBVol:
        case bmpInPatchVol: return FindingCode::kInVolumeList;
        default: return std::nullopt;
      }
    default: return std::nullopt;
  }
}

// A bitmap found as a file whose name differs in case from the name looked
// for (the mapped name, if any), or beside files differing only in case.
bool FoundAsOtherCase(const clsBMPStatus& bitmap, const BitmapFacts& facts) {
  const std::string_view looked_for = LookedForName(bitmap);
  // Example: looking for "Wall.bmp" and finding the file "wall.bmp" gives true because the base
  // names differ. An empty file with no other-case files gives false.
  return !facts.other_case_files.empty() || (!facts.file.empty() && BaseName(facts.file) != looked_for);
}

}  // namespace

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kNote: return "note";
    case Severity::kWarning: return "warning";
    case Severity::kError: return "error";
  }
  return "";
}

std::optional<FindingCode> FindingCodeNamed(std::string_view name) {
  for (const FindingCodeRow& row : kFindingCodes) {
    if (row.name == name) return row.code;
  }
  return std::nullopt;
}

LineFindings FindingsOfLine(const ReportSection& section, const ReportLine& line) {
  LineFindings findings;
  // The status code is stored first, so it always leads the line's findings.
  if (const auto code = StatusFinding(line)) findings.codes[findings.size++] = *code;
  if (line.kind == LineKind::kModel && !line.read_failure.empty()) {
    findings.codes[findings.size++] = FindingCode::kUnreadableModel;
  }
  if (const BitmapFacts* facts = FactsOfLine(section, line); facts != nullptr && FoundAsOtherCase(*line.bitmap, *facts)) {
    findings.codes[findings.size++] = FindingCode::kFoundAsOtherCase;
  }
  return findings;
}

LineFindings ModelFindings(const clsModelStatus& model) {
  // A made-up model line lets the record path reuse StatusFinding without any report line from the
  // section.
  const ReportLine line{.kind = LineKind::kModel, .model = &model};
  LineFindings findings;
  if (const auto code = StatusFinding(line)) findings.codes[findings.size++] = *code;
  if (!model.read_failure.empty()) findings.codes[findings.size++] = FindingCode::kUnreadableModel;
  return findings;
}

LineFindings BitmapFindings(const clsBMPStatus& bitmap, bool examined, const BitmapFacts* facts) {
  LineFindings findings;
  // An unexamined bitmap reports nothing, even a status that would otherwise be a finding.
  if (!examined) return findings;
  // kOtherBitmap also stands for mapped bitmaps here, because StatusFinding treats both bitmap
  // kinds alike.
  const ReportLine line{.kind = LineKind::kOtherBitmap, .bitmap = &bitmap};
  if (const auto code = StatusFinding(line)) findings.codes[findings.size++] = *code;
  if (facts != nullptr && FoundAsOtherCase(bitmap, *facts)) findings.codes[findings.size++] = FindingCode::kFoundAsOtherCase;
  return findings;
}

bool FindingGate::Fails(FindingCode code) const {
  if (Ignores(code)) return false;
  const Severity severity = CodeSeverity(code);
  switch (fail_on) {
    case FailOn::kProblem:
    // kProblem and kWarning act the same. For example, no-dts is a warning, so it fails under both
    // but not under kError.
    case FailOn::kWarning: return severity >= Severity::kWarning;
    case FailOn::kError: return severity == Severity::kError;
    case FailOn::kNever: return false;
  }
  return false;
}

void FindingTally::GenerateReport(const ReportSection& section) {
  for (const ReportLine& line : section.lines) {
    for (const FindingCode code : FindingsOfLine(section, line)) Add(code);
    if (line.kind == LineKind::kModel && !line.read_failure.empty() && section.record != nullptr) {
      // The model's index is its pointer's offset into colModels, so line.model must point into
      // this section's record.
      const auto index = static_cast<size_t>(line.model - section.record->colModels.data());
      unreadable_.push_back({ModelFilePath(section, index), std::string(line.read_failure)});
    }
  }
}

bool FindingTally::Fails(const FindingGate& gate) const {
  // Walks the table in code order, so each index into counts_ comes from a known code.
  for (const FindingCodeRow& row : kFindingCodes) {
    if (counts_[static_cast<size_t>(row.code)] > 0 && gate.Fails(row.code)) return true;
  }
  return false;
}
