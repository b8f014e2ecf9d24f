/*
 * Counts a run's records and turns the counts into text. Add walks one folder record's models and
 * their bitmaps. SummaryLine gives a one-line digest that leaves out zero counts. SummaryText
 * lists every count as indented lines in one column.
 */
#include "report/run_summary.h"

namespace {

// Statuses other than the six listed are counted nowhere.
void CountBitmap(BitmapCounts& counts, int16_t status) {
  switch (status) {
    case bmpOK: ++counts.ok; break;
    case bmpInvalid: ++counts.invalid; break;
    case bmpInRBVol: ++counts.in_rb_vol; break;
    case bmpInPatchVol: ++counts.in_3dpatch_vol; break;
    case bmpMissing: ++counts.missing; break;
    case bmpPhoenix: ++counts.phoenix; break;
    default: break;
  }
}

std::string Counted(int64_t count, const char* one, const char* many) {
  // For example, 1 with "model" and "models" gives "1 model", and 0 gives "0 models".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void RunSummary::Add(const clsFolderStatus& folder, bool mapped_examined, bool paired, bool new_section) {
  if (new_section) ++sections;
  for (const clsModelStatus& model : folder.colModels) {
    // A modelNoDML entry is a DTS file without a model: it counts only as a DTS file, and its
    // bitmaps are not looked at.
    if (model.intStatus == modelNoDML) {
      ++unpaired_dts;
      ++dts_files;
      continue;
    }
    ++models;
    if (!model.read_failure.empty()) ++unreadable_models;
    // In a file run (paired false), a model with a DTS file adds no DTS count, so dts_files counts
    // only folder runs' files and lone DTS entries.
    if (model.intStatus == modelNoDTS) {
      ++unpaired_models;
    } else if (paired) {
      ++dts_files;  // the model claimed its DTS file
    }
    for (const clsBMPStatus& bitmap : model.colMappedBitmaps) {
      // When mapped bitmaps were not examined, each one goes to not_examined instead of its
      // status; standard bitmaps are always counted by status.
      if (mapped_examined) {
        CountBitmap(bitmaps, bitmap.intStatus);
      } else {
        ++bitmaps.not_examined;
      }
    }
    for (const clsBMPStatus& bitmap : model.colStandardBitmaps) CountBitmap(bitmaps, bitmap.intStatus);
  }
}

std::string SummaryLine(const RunSummary& summary) {
  std::string line = Counted(summary.models, "model", "models");
  std::string problems;
  const auto add = [&problems](int64_t count, const char* what) {
    if (count == 0) return;
    problems += problems.empty() ? "" : ", ";
    problems += std::to_string(count) + " " + what;
  };
  add(summary.bitmaps.missing, "missing");
  add(summary.bitmaps.invalid, "invalid");
  if (!problems.empty()) line += "; bitmaps: " + problems;
  // Unpaired models and unpaired DTS files are reported as one count.
  const int64_t unpaired = summary.unpaired_models + summary.unpaired_dts;
  if (unpaired != 0) line += "; " + Counted(unpaired, "unpaired file", "unpaired files");
  if (summary.unreadable_folders != 0) {
    line += "; " + Counted(summary.unreadable_folders, "unreadable folder", "unreadable folders");
  }
  if (summary.unreadable_models != 0) {
    line += "; " + Counted(summary.unreadable_models, "model", "models") + " could not be read";
  }
  return line;
}

std::string SummaryText(const RunSummary& summary) {
  const BitmapCounts& b = summary.bitmaps;
  // The examined bitmaps are the six status counts; not_examined stays out.
  const int64_t examined = b.ok + b.invalid + b.in_rb_vol + b.in_3dpatch_vol + b.missing + b.phoenix;
  std::string text = "Summary\n";
  const auto line = [&text](const char* what, int64_t count, const std::string& detail) {
    std::string label = what;
    // Labels are padded or cut to 11 characters so the counts line up, for example "  models
    // 12".
    label.resize(11, ' ');
    text += "  " + label + std::to_string(count) + detail + "\n";
  };
  const auto part = [](int64_t count, const char* what) { return std::to_string(count) + " " + what; };
  // The closing parenthesis travels in the word passed to part, giving for example " (2
  // unreadable)".
  line("folders", summary.folders, summary.unreadable_folders == 0 ? "" : " (" + part(summary.unreadable_folders, "unreadable)"));
  std::string model_detail;
  if (summary.unreadable_models != 0) model_detail += part(summary.unreadable_models, "unreadable");
  if (summary.unpaired_models != 0) {
    model_detail += (model_detail.empty() ? "" : ", ") + part(summary.unpaired_models, "without a DTS file");
  }
  line("models", summary.models, model_detail.empty() ? "" : " (" + model_detail + ")");
  line("DTS files", summary.dts_files,
       summary.unpaired_dts == 0 ? "" : " (" + part(summary.unpaired_dts, "without a model)"));
  line("bitmaps", examined,
       ": " + part(b.ok, "OK, ") + part(b.phoenix, "Phoenix, ") + part(b.in_rb_vol, "in RB.vol, ") +
           part(b.in_3dpatch_vol, "in 3dpatch.vol, ") + part(b.invalid, "invalid, ") + part(b.missing, "missing"));
  if (b.not_examined != 0) text += "  " + part(b.not_examined, "default mapped bitmaps not examined") + "\n";
  return text;
}
