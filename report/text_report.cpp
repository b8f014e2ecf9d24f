#include "report/text_report.h"

#include <array>

#include "model_check/utf8.h"

namespace {

// 256-colour terminal codes for the report's colours; black stays the
// terminal's own text colour.
constexpr std::array<std::string_view, 5> kColourCodes = {
    "", "\033[38;5;196m", "\033[38;5;214m", "\033[38;5;77m", "\033[38;5;21m",
};
constexpr std::string_view kColourEnd = "\033[0m";

void AppendName(std::string& out, std::string_view name, NameKind kind) {
  switch (kind) {
    case NameKind::kFileName: out += FileNameText(name); break;
    case NameKind::kBitmapName: out += BitmapNameText(name); break;
    case NameKind::kFixedText: out += name; break;
  }
}

}  // namespace

std::string BitmapNameText(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  for (const char c : name) AppendUtf8(text, FromWindows1252(static_cast<unsigned char>(c)));
  return text;
}

std::string FileNameText(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    if (const auto decoded = DecodeUtf8Char(name.substr(i))) {
      text.append(name.substr(i, decoded->length));
      i += decoded->length;
    } else {
      AppendUtf8(text, FromWindows1252(static_cast<unsigned char>(name[i])));
      ++i;
    }
  }
  return text;
}

void AppendLineText(std::string& out, const ReportLine& line) {
  switch (line.kind) {
    case LineKind::kBlank: return;
    case LineKind::kFolderHeading: out += FileNameText(line.name); return;
    default: break;
  }
  // The report box shows one space less than the line holds: the first one
  // ends the colour word before it.
  if (line.indent > 1) out.append(line.indent - 1u, ' ');
  AppendName(out, line.name, line.name_kind);
  if (line.kind == LineKind::kMappedBitmap) {
    out += " (";
    out += FileNameText(line.mapped_name);
    out += ')';
  }
  if (!line.message.empty()) {
    out += '\t';
    out += line.message;
  }
}

void TextReport::AppendLine(const ReportLine& line) {
  text_.clear();
  AppendLineText(text_, line);
  const std::string_view code = colour_ ? kColourCodes[static_cast<size_t>(line.colour)] : std::string_view();
  if (code.empty()) {
    buffer_ += text_;
  } else {
    // Each piece between line breaks in its colour, so no colour runs past
    // a line end (a name may hold a line break).
    const std::string_view text = text_;
    size_t start = 0;
    while (start <= text.size()) {
      const size_t end = std::min(text.find('\n', start), text.size());
      if (end > start) {
        buffer_ += code;
        buffer_ += text.substr(start, end - start);
        buffer_ += kColourEnd;
      }
      if (end == text.size()) break;
      buffer_ += '\n';
      start = end + 1;
    }
  }
  buffer_ += '\n';
}

void TextReport::GenerateReport(const ReportSection& section) {
  buffer_.clear();
  for (const ReportLine& line : section.lines) AppendLine(line);
  output_.Write(buffer_);
}

void TextReport::FinaliseReport(const ReportLine* closing_line) {
  buffer_.clear();
  if (closing_line != nullptr) AppendLine(*closing_line);
  output_.Write(buffer_);
}
