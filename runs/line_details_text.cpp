/*
 * Turns a report line's kept facts into what the window shows: a details dialog's title, paths and
 * labelled rows, a tooltip's short lines, or one plain-text description. Rows drops any fact whose
 * value is empty, so the builders add every row without testing it first. ReadLineFile separately
 * reads a bitmap file's header facts and bytes for the dialog.
 */
#include "runs/line_details_text.h"

#include <utility>

#include "facts/bitmap_reasons.h"
#include "model_check/bitmap_formats.h"
#include "platform/file_path.h"
#include "platform/file_system.h"
#include "report/line_facts.h"

namespace {

// Lines are joined with '\n' between them and none after the last; no lines give an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// The bitmap's name as the report shows it, with its mapped name.
std::string ShownName(const BitmapLineFacts& facts) {
  return facts.mapped_name.empty() ? facts.name : facts.name + " (" + facts.mapped_name + ")";
}

// What a bitmap line tells, one short line each: a tooltip does not wrap,
// so each rule an invalid file breaks has a line of its own.
std::vector<std::string> ToldLines(const BitmapLineFacts& facts) {
  std::vector<std::string> lines = ExplanationLines(facts, ReasonLayout::kLinePerRule);
  // When there is no explanation, the known file alone is told.
  if (lines.empty() && !facts.file.empty()) lines.push_back(facts.file);
  return lines;
}

class Rows {
 public:
  // A fact with no value is not shown.
  void Add(std::string label, std::string value) {
    if (!value.empty()) rows_.push_back({std::move(label), std::move(value)});
  }
  std::vector<DetailRow> Take() { return std::move(rows_); }

 private:
  std::vector<DetailRow> rows_;
};

void AddFileRows(Rows& rows, const BitmapLineFacts& facts, const BitmapHeaderFacts* header) {
  rows.Add("Path", facts.file);
  rows.Add("Found as", facts.found_as);
  if (header != nullptr) {
    rows.Add("Size", WithThousands(header->size_on_disk) + " bytes");
    rows.Add("Format", std::string(HeaderKindText(header->kind)));
    if (header->kind != HeaderKind::kUnknown) {
      rows.Add("Bits per pixel", std::to_string(header->bits_per_pixel));
      rows.Add("Dimensions", DimensionsText(*header));
    }
  }
  // Each rule the file breaks on a line of its own.
  const std::vector<std::string> rules = facts.rules.empty() ? std::vector<std::string>{facts.reason} : facts.rules;
  // For example, two rules give the label "Rules broken", with each rule on its own line.
  rows.Add(rules.size() > 1 ? "Rules broken" : "Rule broken", Joined(rules));
  rows.Add("Same name but for case", Joined(facts.other_case_files));
}

std::string Leads(const BitmapLineFacts& facts) {
  std::vector<std::string> leads;
  for (const BitmapLineFacts::Lead& lead : facts.leads) leads.push_back(lead.path + " \u2014 " + lead.why);
  // A missing bitmap that was examined but has no leads still gets a row saying none were found.
  // One that was not examined gets no Leads row.
  if (facts.status == bmpMissing && facts.examined && leads.empty()) {
    leads.emplace_back("no file of that name or a similar one nearby, nor in the lists");
  }
  return Joined(leads);
}

}  // namespace

ShownDetails DetailsShown(const ReportLineDetails& details, const BitmapHeaderFacts* header) {
  ShownDetails shown;
  Rows rows;
  if (details.kind == ReportLineDetails::Kind::kModel) {
    // The title comes from the display path, while path and folder come from the raw model path.
    shown.title = std::string(BaseName(details.model.path));
    shown.path = details.model_path;
    shown.folder = ParentFolder(details.model_path);
    rows.Add("Model", details.model.path);
    rows.Add("Status", details.model.status_text);
    rows.Add("Bitmaps", std::to_string(details.model.bitmap_count));
    shown.rows = rows.Take();
    return shown;
  }
  const BitmapLineFacts& facts = details.bitmap;
  shown.title = facts.name;
  rows.Add("Bitmap", ShownName(facts));
  rows.Add("Status", facts.status_text);
  rows.Add("Model", details.model.path);
  // For a bitmap with no file, the path given is the one it would be looked for at, in the model's
  // folder.
  if (facts.file.empty()) {
    // No file decided it: the path it was looked for at, in the model's folder.
    const std::string& looked_for = LookedForName(details.record);
    shown.folder = ParentFolder(details.model_path);
    shown.path = JoinPath(shown.folder, looked_for);
  } else {
    shown.file = facts.file_path;
    shown.path = facts.file_path;
    shown.folder = ParentFolder(facts.file_path);
    AddFileRows(rows, facts, header);
  }
  rows.Add("Leads", Leads(facts));
  shown.rows = rows.Take();
  return shown;
}

ShownTip TipShown(const BitmapLineFacts& facts) {
  // The file path is given only when a file decided the line.
  return {ShownName(facts), facts.status_text, ToldLines(facts), facts.file.empty() ? std::string() : facts.file_path};
}

std::string LineDescription(const ReportLineDetails& details) {
  if (details.kind == ReportLineDetails::Kind::kModel) {
    return details.model.path + ": " + details.model.status_text + ", " + std::to_string(details.model.bitmap_count) +
           " bitmaps";
  }
  const ShownTip tip = TipShown(details.bitmap);
  std::vector<std::string> lines{tip.name + ": " + tip.status};
  lines.insert(lines.end(), tip.lines.begin(), tip.lines.end());
  return Joined(lines);
}

LineFileRead ReadLineFile(FileSystem& disk, const std::string& path, size_t most_bytes) {
  LineFileRead read;
  // The header and the bytes are read separately, so either may be absent when its read fails. The
  // bytes stop at most_bytes.
  if (const BitmapHeaderRead header = ReadBitmapHeader(path, disk); header.readable) {
    read.header = DescribeBitmapHeader(header);
  }
  if (FileRead whole = disk.ReadWholeFileUpTo(path, most_bytes); whole.ok()) read.bytes = std::move(whole.bytes);
  return read;
}
