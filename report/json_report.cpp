/*
 * Writes the run as one JSON document, streamed in three stages. InitialiseReport writes the
 * options, the tool and what was checked, then leaves the sections array open. GenerateReport
 * writes each section part as it comes, opening the section object on its first part and closing
 * it with orphans and ok on its last. FinaliseReport closes the array and adds the summary, the
 * unreadable-model errors and the clean flag. A name is written as its shown text, with a sibling
 * "_bytes_hex" key whenever that text differs from its bytes.
 */
#include "report/json_report.h"

#include <charconv>
#include <iterator>

#include "platform/utf8.h"
#include "report/name_text.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendKey(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

void AppendInt(std::string& out, std::string_view key, int64_t value) {
  AppendKey(out, key);
  char digits[24];
  // 24 characters hold any int64_t, which needs at most 20 with its sign, so to_chars cannot run
  // out of room here.
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

// Plain ASCII that a JSON string holds as it is: most names.
bool IsPlainAscii(std::string_view text) {
  for (const char c : text) {
    // With a signed char, bytes from 0x80 up are negative and fail c < 0x20. With an unsigned
    // char, they fail c > 0x7e. Either way, non-ASCII text takes the escaping path.
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  }
  return true;
}

void AppendBool(std::string& out, std::string_view key, bool value) {
  AppendKey(out, key);
  out += value ? "true" : "false";
}

void AppendText(std::string& out, std::string_view key, std::string_view text) {
  AppendKey(out, key);
  AppendJsonString(out, text);
}

// A text, or null when empty.
void AppendTextOrNull(std::string& out, std::string_view key, std::string_view text) {
  if (text.empty()) {
    AppendKey(out, key);
    out += "null";
  } else {
    AppendText(out, key, text);
  }
}

std::string HexBytes(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Each byte becomes two lowercase digits, high nibble first. For example, byte 0xC3 becomes
    // "c3".
    hex += kHex[static_cast<unsigned char>(c) >> 4];
    hex += kHex[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

// "key": [names...], and "key_bytes_hex": [hex...] when any name's text is
// not its bytes.
template <typename Names>
void AppendNameList(std::string& out, std::string_view key, const Names& names, NameKind kind) {
  AppendKey(out, key);
  out += '[';
  bool lossy = false;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += ',';
    // A single name whose shown text differs from its bytes makes the whole list lossy.
    const std::string text = ShownNameText(names[i], kind);
    lossy = lossy || text != names[i];
    AppendJsonString(out, text);
  }
  out += ']';
  // When lossy, every name gets its hex, not just the ones that differ, so both arrays line up
  // index by index.
  if (!lossy) return;
  out += ',';
  AppendKey(out, std::string(key) + "_bytes_hex");
  out += '[';
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += ',';
    AppendJsonString(out, HexBytes(names[i]));
  }
  out += ']';
}

std::string_view FailOnText(FindingGate::FailOn fail_on) {
  switch (fail_on) {
    case FindingGate::FailOn::kProblem: return "problem";
    case FindingGate::FailOn::kError: return "error";
    case FindingGate::FailOn::kWarning: return "warning";
    case FindingGate::FailOn::kNever: return "never";
  }
  // An out-of-range value falls through to an empty string.
  return "";
}

std::string_view LeadKindText(LeadKind kind) {
  switch (kind) {
    case LeadKind::kSameName: return "same_name";
    case LeadKind::kNotAFile: return "not_a_file";
    case LeadKind::kOtherExtension: return "other_extension";
    case LeadKind::kNearMissFile: return "near_miss_file";
    case LeadKind::kNearMissListed: return "near_miss_listed";
  }
  return "";
}

std::string_view LeadFormCode(LeadForm form) {
  switch (form) {
    case LeadForm::kValid: return "valid";
    case LeadForm::kInvalid: return "invalid";
    case LeadForm::kUnreadable: return "unreadable";
    // kNotJudged gives an empty string; the suggestion writer leaves out file_form for such leads.
    case LeadForm::kNotJudged: break;
  }
  return "";
}

std::string_view HeaderRuleCode(HeaderRule rule) {
  switch (rule) {
    case HeaderRule::kUnreadable: return "unreadable";
    // Both "changed to" rules share one code.
    case HeaderRule::kChangedToBmp:
    case HeaderRule::kChangedToPbmp: return "changed";
    case HeaderRule::kNotABitmap: return "not_bmp_or_pbmp";
    case HeaderRule::kBmpHeaderSize: return "bmp_header_size";
    case HeaderRule::kBmpBitsPerPixel: return "bmp_bits_per_pixel";
    case HeaderRule::kBmpCompression: return "bmp_compression";
    case HeaderRule::kBmpPlanes: return "bmp_planes";
    case HeaderRule::kBmpColoursUsed: return "bmp_colours_used";
    case HeaderRule::kBmpImportantColours: return "bmp_important_colours";
    case HeaderRule::kBmpPixelOffset: return "bmp_pixel_offset";
    case HeaderRule::kBmpFileSize: return "bmp_file_size";
    case HeaderRule::kBmpDataSize: return "bmp_data_size";
    case HeaderRule::kPbmpHeadBlock: return "pbmp_head_block";
    case HeaderRule::kPbmpValue16: return "pbmp_value_16";
    case HeaderRule::kPbmpValues28And32: return "pbmp_values_28_32";
    case HeaderRule::kPbmpDataTag: return "pbmp_data_tag";
    case HeaderRule::kPbmpDataSize: return "pbmp_data_size";
    case HeaderRule::kPbmpLength: return "pbmp_length";
    case HeaderRule::kPbmpFileSize: return "pbmp_file_size";
  }
  return "";
}

// A bitmap's own fields, up to its facts.
void AppendBitmapHead(std::string& out, const clsBMPStatus& bitmap, bool mapped, bool examined) {
  out += '{';
  AppendJsonName(out, "name", bitmap.strName, NameKind::kBitmapName);
  out += ',';
  AppendJsonName(out, "mapped_name", bitmap.strMappedName, NameKind::kFileName);
  out += ',';
  AppendText(out, "group", mapped ? "mapped" : "other");
  out += ',';
  AppendInt(out, "status", bitmap.intStatus);
  out += ',';
  AppendText(out, "status_text", examined ? BitmapStatusText(bitmap.intStatus) : "Not examined");
  out += ',';
  // Only unexamined bitmaps carry "examined":false. The object stays open with a trailing comma so
  // the findings and facts can follow.
  if (!examined) out += "\"examined\":false,";
}

// A bitmap's facts and the object's end; without facts, empty ones.
void AppendBitmapFacts(std::string& out, const BitmapFacts* facts) {
  // A missing file is written as null rather than an empty string.
  if (facts != nullptr && !facts->file.empty()) {
    AppendJsonName(out, "file", facts->file, NameKind::kFileName);
  } else {
    AppendKey(out, "file");
    out += "null";
  }
  out += ',';
  // other_case_files is left out entirely when there are none, while file and reason become null.
  if (facts != nullptr && !facts->other_case_files.empty()) {
    AppendNameList(out, "other_case_files", facts->other_case_files, NameKind::kFileName);
    out += ',';
  }
  // A reason or a lead's why may quote the bytes of a file's name: each is
  // text as a file name is, with its bytes beside it where they differ.
  if (facts != nullptr && !facts->reason.empty()) {
    AppendJsonName(out, "reason", facts->reason, NameKind::kFileName);
  } else {
    AppendKey(out, "reason");
    out += "null";
  }
  out += ',';
  // failed_rules is left out when no header rule failed.
  if (facts != nullptr && !facts->rules.empty()) {
    AppendKey(out, "failed_rules");
    out += '[';
    for (size_t i = 0; i < facts->rules.size(); ++i) {
      if (i != 0) out += ',';
      out += '{';
      AppendText(out, "rule", HeaderRuleCode(facts->rules[i].rule));
      out += ',';
      AppendJsonName(out, "reason", facts->rules[i].text, NameKind::kFileName);
      out += '}';
    }
    out += "],";
  }
  AppendKey(out, "suggestions");
  out += '[';
  // suggestions is always present, even as an empty array when there are no facts.
  if (facts != nullptr) {
    for (size_t i = 0; i < facts->leads.size(); ++i) {
      const BitmapLead& lead = facts->leads[i];
      if (i != 0) out += ',';
      out += '{';
      // A near-miss-listed lead's path is shown as a bitmap name; every other lead's path is shown
      // as a file name.
      AppendJsonName(out, "path", lead.path,
                     lead.kind == LeadKind::kNearMissListed ? NameKind::kBitmapName : NameKind::kFileName);
      out += ',';
      AppendJsonName(out, "why", lead.why, NameKind::kFileName);
      out += ',';
      AppendText(out, "kind", LeadKindText(lead.kind));
      out += ',';
      AppendInt(out, "edits", lead.edits);
      // file_form appears only for leads whose file was judged.
      if (lead.form != LeadForm::kNotJudged) {
        out += ',';
        AppendText(out, "file_form", LeadFormCode(lead.form));
      }
      out += '}';
    }
  }
  // Closes the suggestions array and the bitmap object that AppendBitmapHead opened.
  out += "]}";
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  // Plain ASCII needs no escaping, which covers most names, so it is copied in one go.
  if (IsPlainAscii(text)) {
    out += text;
    out += '"';
    return;
  }
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void AppendJsonName(std::string& out, std::string_view key, std::string_view name, NameKind kind) {
  // Plain ASCII is shown as its bytes, so neither ShownNameText nor a hex key is needed.
  if (IsPlainAscii(name)) {
    AppendKey(out, key);
    out += '"';
    out += name;
    out += '"';
    return;
  }
  const std::string text = ShownNameText(name, kind);
  AppendText(out, key, text);
  // The hex sibling is added only when the shown text differs from the bytes.
  if (text == name) return;
  out += ',';
  AppendText(out, std::string(key) + "_bytes_hex", HexBytes(name));
}

void JsonReport::InitialiseReport() {
  first_section_ = true;
  summary_ = RunSummary();
  unreadable_.clear();
  buffer_.clear();
  buffer_ += "{\"format\":\"brindleck-report\",";
  AppendInt(buffer_, "version", kJsonReportVersion);
  buffer_ += ",\"options\":{";
  AppendBool(buffer_, "all_model_info", options_.all_bmps);
  buffer_ += ',';
  AppendBool(buffer_, "mapped_defaults", options_.mapped_defaults);
  buffer_ += ',';
  AppendText(buffer_, "fail_on", FailOnText(info_.gate.fail_on));
  buffer_ += ",\"ignore\":[";
  bool first = true;
  // Ignored codes are listed in table order, and the list is empty when nothing is ignored.
  for (const FindingCodeRow& row : kFindingCodes) {
    if (!info_.gate.Ignores(row.code)) continue;
    if (!first) buffer_ += ',';
    first = false;
    AppendJsonString(buffer_, row.name);
  }
  buffer_ += "]},\"tool\":{\"name\":\"brindleck-check\",";
  AppendText(buffer_, "version", info_.tool_version);
  buffer_ += "},\"checked\":{";
  AppendText(buffer_, "mode", info_.mode);
  buffer_ += ',';
  // Only the "files" mode lists files; any other mode names the one folder.
  if (info_.mode == "files") {
    AppendNameList(buffer_, "files", info_.files, NameKind::kFileName);
  } else {
    AppendJsonName(buffer_, "folder", info_.folder, NameKind::kFileName);
  }
  // The sections array is left open here and closed by FinaliseReport's "],". The header is
  // written at once.
  buffer_ += "},\n\"sections\":[";
  output_.Write(buffer_);
}

void JsonReport::AppendModel(const ReportSection& section, size_t index) {
  const clsModelStatus& model = section.record->colModels[index];
  buffer_ += "\n  {";
  AppendJsonName(buffer_, "name", model.strName, NameKind::kFileName);
  buffer_ += ',';
  // path is null when the section has no model paths or fewer of them than this index.
  if (section.model_paths != nullptr && index < section.model_paths->size()) {
    AppendJsonName(buffer_, "path", (*section.model_paths)[index], NameKind::kFileName);
  } else {
    AppendKey(buffer_, "path");
    buffer_ += "null";
  }
  buffer_ += ',';
  if (const std::string file_path = ModelFilePath(section, index); !file_path.empty()) {
    // An unreadable model goes into the closing errors array only when it has a file path to name.
    if (!model.read_failure.empty()) unreadable_.emplace_back(file_path, model.read_failure);
    AppendJsonName(buffer_, "file_path", file_path, NameKind::kFileName);
  } else {
    AppendKey(buffer_, "file_path");
    buffer_ += "null";
  }
  buffer_ += ',';
  // A modelNoDML status marks a lone DTS file, so its kind is "dts".
  AppendText(buffer_, "kind", model.intStatus == modelNoDML ? "dts" : "model");
  buffer_ += ',';
  AppendInt(buffer_, "status", model.intStatus);
  buffer_ += ',';
  AppendText(buffer_, "status_text", ModelStatusText(model.intStatus));
  buffer_ += ',';
  AppendFindings(buffer_, ModelFindings(model));
  buffer_ += ",\"bitmaps\":[";
  bool first = true;
  const auto add = [&](const std::vector<clsBMPStatus>& bitmaps, bool mapped) {
    for (size_t i = 0; i < bitmaps.size(); ++i) {
      const BitmapFacts* facts = section.facts != nullptr ? FactsOf(*section.facts, index, mapped, i) : nullptr;
      // The same rule as the CI findings: mapped bitmaps count as examined only with mapped
      // defaults.
      const bool examined = !mapped || section.choice.mapped_defaults;
      buffer_ += first ? "\n    " : ",\n    ";
      first = false;
      AppendBitmapHead(buffer_, bitmaps[i], mapped, examined);
      AppendFindings(buffer_, BitmapFindings(bitmaps[i], examined, facts));
      buffer_ += ',';
      if (facts == nullptr) {
        AppendBitmapFacts(buffer_, nullptr);
        continue;
      }
      // Many bitmaps share their facts: each is written out once a section.
      std::string& fragment = fragments_[static_cast<size_t>(facts - section.facts->bitmaps.data())];
      // An empty fragment means the facts are not yet rendered. A rendered one is never empty,
      // since it always holds at least the file key.
      if (fragment.empty()) AppendBitmapFacts(fragment, facts);
      buffer_ += fragment;
    }
  };
  add(model.colMappedBitmaps, true);
  add(model.colStandardBitmaps, false);
  buffer_ += "]}";
}

void JsonReport::AppendFindings(std::string& out, const LineFindings& findings) const {
  AppendKey(out, "findings");
  out += '[';
  for (const FindingCode code : findings) {
    // The comma is chosen from the last character: right after the opening '[', the first finding
    // needs none.
    if (out.back() != '[') out += ',';
    out += '{';
    AppendText(out, "code", CodeName(code));
    out += ',';
    AppendText(out, "severity", SeverityName(CodeSeverity(code)));
    // Ignored findings are still listed, but flagged, so the document shows everything the run
    // found.
    if (info_.gate.Ignores(code)) out += ",\"ignored\":true";
    out += '}';
  }
  out += ']';
}

void JsonReport::GenerateReport(const ReportSection& section) {
  buffer_.clear();
  // Fragments are cleared on each call, so shared facts are rendered once for each section part.
  fragments_.assign(section.facts != nullptr ? section.facts->bitmaps.size() : 0, std::string());
  // A section is opened at its first part and closed at its last; whether
  // it is ok is known only then, so it comes after its models.
  if (section.part.first) {
    buffer_ += first_section_ ? "\n" : ",\n";
    first_section_ = false;
    section_ok_ = true;
    models_written_ = 0;
    buffer_ += '{';
    AppendJsonName(buffer_, "name", section.heading, NameKind::kFileName);
    buffer_ += ',';
    if (section.folder_path.empty()) {
      AppendKey(buffer_, "path");
      buffer_ += "null";
    } else {
      AppendJsonName(buffer_, "path", section.folder_path, NameKind::kFileName);
    }
    buffer_ += ',';
    AppendBool(buffer_, "readable", section.record != nullptr);
    buffer_ += ",\"models\":[";
  }
  if (section.record != nullptr) {
    // Any part whose record is not OK, or that has no record, marks the whole section not ok.
    if (!section.record->blnOK) section_ok_ = false;
    for (size_t i = 0; i < section.record->colModels.size(); ++i) {
      // models_written_ counts across parts, so the models of later parts get their separating
      // comma too.
      if (models_written_++ != 0) buffer_ += ',';
      AppendModel(section, i);
    }
  } else {
    section_ok_ = false;
  }
  if (section.part.last) {
    buffer_ += "],";
    // Orphans belong to a folder that was read; a file run has none to tell.
    if (section.record != nullptr && !section.folder_path.empty() && section.facts != nullptr) {
      AppendNameList(buffer_, "orphans", section.facts->orphans, NameKind::kFileName);
    } else {
      AppendKey(buffer_, "orphans");
      buffer_ += "null";
    }
    buffer_ += ',';
    AppendBool(buffer_, "ok", section_ok_);
    buffer_ += '}';
  }
  // Each part is written as soon as it is built, and buffer_ is reused for the next one.
  output_.Write(buffer_);
}

// InitialiseReport resets the summary, so a run that never calls this writes a default summary.
void JsonReport::SummariseReport(const RunSummary& summary) { summary_ = summary; }

void JsonReport::FinaliseReport(const ReportLine* closing_line) {
  const BitmapCounts& b = summary_.bitmaps;
  buffer_.clear();
  buffer_ += "],\n\"summary\":{";
  AppendInt(buffer_, "folders", summary_.folders);
  buffer_ += ',';
  AppendInt(buffer_, "unreadable_folders", summary_.unreadable_folders);
  buffer_ += ',';
  AppendInt(buffer_, "sections", summary_.sections);
  buffer_ += ',';
  AppendInt(buffer_, "models", summary_.models);
  buffer_ += ',';
  AppendInt(buffer_, "dts_files", summary_.dts_files);
  buffer_ += ',';
  AppendInt(buffer_, "unpaired_models", summary_.unpaired_models);
  buffer_ += ',';
  AppendInt(buffer_, "unpaired_dts", summary_.unpaired_dts);
  buffer_ += ",\"bitmaps\":{";
  AppendInt(buffer_, "ok", b.ok);
  buffer_ += ',';
  AppendInt(buffer_, "invalid", b.invalid);
  buffer_ += ',';
  AppendInt(buffer_, "in_rb_vol", b.in_rb_vol);
  buffer_ += ',';
  AppendInt(buffer_, "in_3dpatch_vol", b.in_3dpatch_vol);
  buffer_ += ',';
  AppendInt(buffer_, "missing", b.missing);
  buffer_ += ',';
  AppendInt(buffer_, "phoenix", b.phoenix);
  buffer_ += ',';
  AppendInt(buffer_, "not_examined", b.not_examined);
  buffer_ += "}},\n\"errors\":[";
  // These come from the unreadable models that AppendModel found with a file path, in report
  // order.
  for (size_t i = 0; i < unreadable_.size(); ++i) {
    const auto& [path, reason] = unreadable_[i];
    if (i != 0) buffer_ += ',';
    buffer_ += '{';
    AppendText(buffer_, "code", CodeName(FindingCode::kUnreadableModel));
    buffer_ += ',';
    AppendJsonName(buffer_, "path", path, NameKind::kFileName);
    buffer_ += ',';
    AppendJsonName(buffer_, "reason", reason, NameKind::kFileName);
    buffer_ += '}';
  }
  buffer_ += "],\n";
  // The closing line is there exactly when no section had problems, a model
  // file that could not be read among them.
  AppendBool(buffer_, "clean", closing_line != nullptr);
  buffer_ += ',';
  // With no closing line, closing_line is written as null through the empty view.
  AppendTextOrNull(buffer_, "closing_line", closing_line != nullptr ? closing_line->name : std::string_view());
  buffer_ += "}\n";
  output_.Write(buffer_);
}
