/*
 * Turns a folder record and the report options into ReportLine values. SectionPartLines walks the
 * models: it writes the folder heading once, when first needed, then a model line styled by
 * ModelStyle, then BitmapGroup's lines for the mapped and then the other bitmaps, then a blank
 * line. Each line's with_problems_only flag says whether a problems-only run shows it too. The
 * status texts and the closing line come from the same tables, and FactsOfLine maps a line's
 * pointers back to their places in the record to find its facts.
 */
#include "report/report_lines.h"

#include <functional>

namespace {

// The spaces before a model's name, a group heading and a bitmap's name.
constexpr uint8_t kModelIndent = 2;
constexpr uint8_t kGroupIndent = 4;
constexpr uint8_t kBitmapIndent = 6;

// The colour of a line and its message.
struct LineStyle {
  LineColour colour;
  std::string_view message;
};

// Model lines by model status; nullopt: no model line.
std::optional<LineStyle> ModelStyle(int16_t status) {
  switch (status) {
    // A model that is fine, or one whose only trouble is its bitmaps, gets a black line with no
    // message.
    case modelOK: return LineStyle{LineColour::kBlack, ""};
    case modelNoDML: return LineStyle{LineColour::kRed, "No corresponding DML file"};
    case modelNoDTS: return LineStyle{LineColour::kRed, "No corresponding DTS file"};
    case modelMismatch: return LineStyle{LineColour::kOrange, "DTS & DML files do not match"};
    case modelBadBitmaps: return LineStyle{LineColour::kBlack, ""};
    // For any other status the model gets no line of its own, though its bitmaps and its blank
    // line are still written.
    default: return std::nullopt;
  }
}

// Bitmap lines by bitmap status; nullopt: never a line.
std::optional<LineStyle> BitmapStyle(int16_t status) {
  switch (status) {
    case bmpOK: return LineStyle{LineColour::kBlack, ""};
    case bmpInvalid: return LineStyle{LineColour::kOrange, "Invalid BMP Type"};
    case bmpInRBVol: return LineStyle{LineColour::kGreen, "In RB.vol"};
    case bmpInPatchVol: return LineStyle{LineColour::kBlue, "In 3dpatch.vol"};
    case bmpMissing: return LineStyle{LineColour::kRed, "Missing"};
    case bmpPhoenix: return LineStyle{LineColour::kBlack, "Phoenix Bitmap"};
    default: return std::nullopt;
  }
}

ReportLine FolderHeading(std::string_view name, bool with_problems_only) {
  return ReportLine{.kind = LineKind::kFolderHeading,
                    .name_kind = NameKind::kFileName,
                    .name = name,
                    .with_problems_only = with_problems_only};
}

void BitmapGroup(const clsModelStatus& model, const std::vector<clsBMPStatus>& bitmaps, bool mapped,
                 ReportOptions choice, ReportSection& section) {
  // An empty list writes no group heading.
  if (bitmaps.empty()) return;
  // A model that is written when only problems are reported has every line
  // but its bitmaps that are fine.
  const bool model_with_problems = model.intStatus != modelOK;
  section.lines.push_back(ReportLine{.kind = LineKind::kGroupHeading,
                                     .indent = kGroupIndent,
                                     .name = mapped ? "Mapped Bmps" : "Other Bmps",
                                     .model = &model,
                                     .with_problems_only = model_with_problems});
  for (const clsBMPStatus& bitmap : bitmaps) {
    ReportLine line{.name_kind = NameKind::kBitmapName,
                    .indent = kBitmapIndent,
                    .name = bitmap.strName,
                    .model = &model,
                    .bitmap = &bitmap};
    bool shown = false;
    // Mapped bitmaps are not examined when mapped defaults are off, so their status is ignored;
    // the bare name is shown only with all bitmaps.
    if (mapped && !choice.mapped_defaults) {
      // Not examined: its name alone, and only with all model info.
      line.kind = LineKind::kBitmapName;
      shown = choice.all_bmps;
    } else if (const auto style = BitmapStyle(bitmap.intStatus)) {
      line.kind = mapped ? LineKind::kMappedBitmap : LineKind::kOtherBitmap;
      line.colour = style->colour;
      line.message = style->message;
      if (mapped) line.mapped_name = bitmap.strMappedName;
      // For example, a missing bitmap of a model whose files do not match gets true; the same
      // bitmap under a model that is fine gets false, though it is still shown.
      line.with_problems_only = model_with_problems && IsBitmapFailure(bitmap.intStatus);
      // A failure is always shown; a bitmap found in RB.vol, for instance, is shown only with all
      // bitmaps.
      shown = IsBitmapFailure(bitmap.intStatus) || choice.all_bmps;
    }
    if (shown) section.lines.push_back(line);
  }
}

}  // namespace

bool IsBitmapFailure(int16_t status) { return status == bmpInvalid || status == bmpMissing; }

std::string_view BitmapStatusText(int16_t status) {
  // A sound bitmap is checked first because its table message is empty.
  if (status == bmpOK) return "OK";
  const auto style = BitmapStyle(status);
  return style ? style->message : std::string_view();
}

std::string_view ModelStatusText(int16_t status) {
  if (status == modelOK) return "OK";
  // The table gives this status no message, so it gets a text of its own here.
  if (status == modelBadBitmaps) return "Bitmaps missing or invalid";
  const auto style = ModelStyle(status);
  return style ? style->message : std::string_view();
}

std::vector<std::string_view> StatusColumnMessages() {
  std::vector<std::string_view> messages;
  // Only statuses 0 to 15 are scanned, the model message before the bitmap message of each status;
  // empty messages are skipped.
  for (int16_t status = 0; status < 16; ++status) {
    for (const auto& style : {ModelStyle(status), BitmapStyle(status)}) {
      if (style && !style->message.empty()) messages.push_back(style->message);
    }
  }
  return messages;
}

const BitmapFacts* FactsOfLine(const ReportSection& section, const ReportLine& line) {
  // Without facts, a record or both pointers, there is nothing to look up.
  if (section.facts == nullptr || section.record == nullptr || line.model == nullptr || line.bitmap == nullptr) {
    return nullptr;
  }
  if (line.kind != LineKind::kMappedBitmap && line.kind != LineKind::kOtherBitmap) return nullptr;
  const bool mapped = line.kind == LineKind::kMappedBitmap;
  const auto& models = section.record->colModels;
  const auto& bitmaps = mapped ? line.model->colMappedBitmaps : line.model->colStandardBitmaps;
  // The lines point into the record's lists; their places there are the
  // places of their facts.
  const auto within = [](const auto* item, const auto& list) {
    // std::less<> gives every pair of pointers an order, so this test is defined even for a
    // pointer into some other list.
    return !std::less<>()(item, list.data()) && std::less<>()(item, list.data() + list.size());
  };
  if (!within(line.model, models) || !within(line.bitmap, bitmaps)) return nullptr;
  // A pointer's distance from the start of its list is its index: a bitmap at the third element
  // gives 2.
  const auto model = static_cast<size_t>(line.model - models.data());
  const auto bitmap = static_cast<size_t>(line.bitmap - bitmaps.data());
  // The model index is checked against the facts before they are looked up.
  if (model >= section.facts->models.size()) return nullptr;
  return FactsOf(*section.facts, model, mapped, bitmap);
}

std::string ModelFilePath(const ReportSection& section, size_t index) {
  if (section.model_paths != nullptr) {
    // In a file run the given paths decide; an index past them gives an empty path.
    return index < section.model_paths->size() ? (*section.model_paths)[index] : std::string();
  }
  if (section.model_files == nullptr || index >= section.model_files->size()) return std::string();
  // The folder path already ends in "/", so the name is joined straight on.
  return std::string(section.folder_path) + (*section.model_files)[index];
}

void SectionLines(const clsFolderStatus& folder, ReportOptions choice, ReportSection& section) {
  // A fresh progress makes the whole record a single part.
  SectionProgress progress;
  SectionPartLines(folder, choice, progress, section);
}

void SectionPartLines(const clsFolderStatus& part, ReportOptions choice, SectionProgress& progress,
                      ReportSection& section) {
  const auto heading = [&] {
    // `progress` carries the heading's state across parts, so a folder gets its heading at most
    // once.
    if (progress.heading_written) return;
    section.lines.push_back(FolderHeading(part.strName, !part.blnOK));
    progress.heading_written = true;
  };
  // With all bitmaps, or a folder that is not OK, the heading comes first even when no model
  // follows.
  if (choice.all_bmps || !part.blnOK) heading();
  for (const clsModelStatus& model : part.colModels) {
    // A model that could not be read is a problem even with nothing else wrong.
    const bool model_problem = model.intStatus != modelOK || !model.read_failure.empty();
    if (!model_problem && !choice.all_bmps) continue;
    heading();
    // Each model that passes is recorded, even one that gets no model line.
    section.written_models.push_back(&model);
    if (const auto style = ModelStyle(model.intStatus)) {
      section.lines.push_back(ReportLine{.kind = LineKind::kModel,
                                         .colour = style->colour,
                                         .name_kind = NameKind::kFileName,
                                         .indent = kModelIndent,
                                         .name = model.strName,
                                         .message = style->message,
                                         .model = &model,
                                         .read_failure = model.read_failure,
                                         .with_problems_only = model_problem});
    }
    BitmapGroup(model, model.colMappedBitmaps, true, choice, section);
    BitmapGroup(model, model.colStandardBitmaps, false, choice, section);
    // The blank line shares its model's flag, so it goes out wherever the model's other lines do.
    section.lines.push_back(
        ReportLine{.kind = LineKind::kBlank, .model = &model, .with_problems_only = model_problem});
  }
}

void UnreadableSectionLines(std::string_view heading, ReportSection& section) {
  // The heading of an unreadable folder is a problem, so problems-only runs show it.
  section.lines.push_back(FolderHeading(heading, true));
  section.lines.push_back(ReportLine{.kind = LineKind::kUnreadableFolder,
                                     .colour = LineColour::kRed,
                                     .indent = kModelIndent,
                                     .name = "Folder could not be read",
                                     .with_problems_only = true});
}

std::optional<ReportLine> ClosingLine(bool any_section, bool all_clean) {
  if (!any_section) {
    // With no sections at all, the report says that no models were found.
    return ReportLine{.kind = LineKind::kNoModels, .name = "No DE3D Model Files found", .with_problems_only = true};
  }
  if (all_clean) {
    return ReportLine{
        .kind = LineKind::kClean, .name = "Congratulations - a clean bill of health", .with_problems_only = true};
  }
  // When some section had problems, the report ends with no closing line.
  return std::nullopt;
}
