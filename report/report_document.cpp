#include "report_document.h"

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>

#include "rtf_escape.h"

namespace {

constexpr std::string_view kBlack = R"(\cf0)";
constexpr std::string_view kRed = R"(\cf1)";
constexpr std::string_view kOrange = R"(\cf2)";
constexpr std::string_view kGreen = R"(\cf3)";
constexpr std::string_view kBlue = R"(\cf4)";
constexpr std::string_view kParagraphEnd = R"(\par)";
constexpr std::string_view kBlankLine = R"(\par)";

constexpr std::string_view kNoModelsLine = R"(\cf0No DE3D Model Files found\par)";
constexpr std::string_view kCleanLine = R"(\cf0Congratulations - a clean bill of health\par)";
constexpr std::string_view kUnreadableLine = R"(\cf1  Folder could not be read\par)";

// The colour word of a line and its message ("" when it has none).
struct LineStyle {
  std::string_view colour;
  std::string_view message;
};

// Model lines by model status; nullopt: no model line.
std::optional<LineStyle> ModelStyle(int16_t status) {
  switch (status) {
    case modelOK: return LineStyle{kBlack, ""};
    case modelNoDML: return LineStyle{kRed, R"(\tab No corresponding DML file)"};
    case modelNoDTS: return LineStyle{kRed, R"(\tab No corresponding DTS file)"};
    case modelMismatch: return LineStyle{kOrange, R"(\tab DTS & DML files do not match)"};
    case modelBadBitmaps: return LineStyle{kBlack, ""};
    default: return std::nullopt;
  }
}

// Bitmap lines by bitmap status; nullopt: never a line.
std::optional<LineStyle> BitmapStyle(int16_t status) {
  switch (status) {
    case bmpOK: return LineStyle{kBlack, ""};
    case bmpInvalid: return LineStyle{kOrange, R"(\tab Invalid BMP Type)"};
    case bmpInRBVol: return LineStyle{kGreen, R"(\tab In RB.vol)"};
    case bmpInPatchVol: return LineStyle{kBlue, R"(\tab In 3dpatch.vol)"};
    case bmpMissing: return LineStyle{kRed, R"(\tab Missing)"};
    case bmpPhoenix: return LineStyle{kBlack, R"(\tab Phoenix Bitmap)"};
    default: return std::nullopt;
  }
}

// The failures are shown whatever the options; the rest only with
// "Report All Model Info".
bool IsBitmapFailure(int16_t status) { return status == bmpInvalid || status == bmpMissing; }

// A heading that starts with a digit would be read as part of the colour
// word's number, and a leading space as the word's delimiter.
bool NeedsDelimiter(std::string_view text) {
  return !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == ' ');
}

std::string Concat(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string line;
  line.reserve(size);
  for (const std::string_view piece : pieces) line += piece;
  return line;
}

std::string FolderHeadingLine(std::string_view folder_name) {
  const std::string name = RtfEscapeFileName(folder_name);
  // The delimiting space ends the colour word and is not shown.
  const std::string_view delimiter = NeedsDelimiter(name) ? " " : "";
  return Concat({kBlack, delimiter, name, kParagraphEnd});
}

// Empty for a model status that has no line.
std::string ModelLine(const clsModelStatus& model) {
  const auto style = ModelStyle(model.intStatus);
  if (!style) return {};
  return Concat({style->colour, "  ", RtfEscapeFileName(model.strName), style->message, kParagraphEnd});
}

std::string SubHeadingLine(std::string_view group) { return Concat({kBlack, "    ", group, kParagraphEnd}); }

// Callers have checked that the status has a style.
std::string MappedBitmapLine(const clsBMPStatus& bitmap, const LineStyle& style) {
  return Concat({style.colour, "      ", RtfEscapeBitmapName(bitmap.strName), " (",
                 RtfEscapeFileName(bitmap.strMappedName), ")", style.message, kParagraphEnd});
}

std::string NameOnlyLine(const clsBMPStatus& bitmap) {
  return Concat({kBlack, "      ", RtfEscapeBitmapName(bitmap.strName), kParagraphEnd});
}

std::string OtherBitmapLine(const clsBMPStatus& bitmap, const LineStyle& style) {
  return Concat({style.colour, "      ", RtfEscapeBitmapName(bitmap.strName), style.message, kParagraphEnd});
}

}  // namespace

void ReportDocument::InitialiseReport() {
  lngPartCount = 0;
  blnAllClean = true;
  surface_.ClearReport();
  strReportParts.assign(1, std::string(kReportHeader));
  lngPartCount = 1;
}

void ReportDocument::AddReportPart(std::string part) {
  strReportParts.push_back(std::move(part));
  ++lngPartCount;
}

void ReportDocument::FinaliseReport() {
  std::string_view closing_line;
  if (strReportParts.size() == 1) {
    closing_line = kNoModelsLine;
  } else if (blnAllClean) {
    closing_line = kCleanLine;
  }
  if (!closing_line.empty()) AddReportPart(std::string(closing_line));

  size_t size = 1;
  for (const std::string& part : strReportParts) size += part.size();
  std::string document;
  document.reserve(size);
  for (const std::string& part : strReportParts) document += part;
  document += '}';

  surface_.SetReportRtf(std::move(document));
  surface_.ClearStatus();
}

void ReportDocument::GenerateReport(clsFolderStatus aFolder) {
  // The check boxes are read at each test, as the window may change them.
  const auto all_bmps = [this] { return surface_.AllBmpsValue() != 0; };
  const auto mapped_defaults = [this] { return surface_.MappedDefaultsValue() != 0; };

  // 1. The pending text; a flush hands it on when it holds anything.
  std::string pending;
  const auto flush = [&] {
    if (pending.empty()) return;
    AddReportPart(std::move(pending));
    pending.clear();
  };
  // Most fragments are a single line: that line becomes the pending text
  // itself rather than a copy of it.
  const auto add = [&pending](std::string line) {
    if (pending.empty()) {
      pending = std::move(line);
    } else {
      pending += line;
    }
  };

  // 2. Section test.
  if (!aFolder.blnOK || all_bmps()) {
    // 3. The section.
    add(FolderHeadingLine(aFolder.strName));
    for (const clsModelStatus& model : aFolder.colModels) {
      if (model.intStatus != modelOK || all_bmps()) {
        surface_.SetStatus("Writing Report on " + model.strName);
        add(ModelLine(model));

        if (!model.colMappedBitmaps.empty()) {
          add(SubHeadingLine("Mapped Bmps"));
          for (const clsBMPStatus& bitmap : model.colMappedBitmaps) {
            if (mapped_defaults()) {
              const auto style = BitmapStyle(bitmap.intStatus);
              if (style && (IsBitmapFailure(bitmap.intStatus) || all_bmps())) {
                add(MappedBitmapLine(bitmap, *style));
              }
            } else if (all_bmps()) {
              add(NameOnlyLine(bitmap));
            }
            flush();
          }
        }

        if (!model.colStandardBitmaps.empty()) {
          add(SubHeadingLine("Other Bmps"));
          for (const clsBMPStatus& bitmap : model.colStandardBitmaps) {
            const auto style = BitmapStyle(bitmap.intStatus);
            if (style && (IsBitmapFailure(bitmap.intStatus) || all_bmps())) {
              add(OtherBitmapLine(bitmap, *style));
            }
            flush();
          }
        }

        pending += kBlankLine;
      }
      flush();
    }
  }

  // 4.
  if (!aFolder.blnOK) blnAllClean = false;
  // 5. Appended even when empty.
  AddReportPart(std::move(pending));
}

void ReportDocument::ReportUnreadableFolder(std::string_view heading) {
  AddReportPart(FolderHeadingLine(heading) + std::string(kUnreadableLine));
  blnAllClean = false;
}
