#include "report/junit_report.h"

#include "platform/utf8.h"
#include "report/ci_findings.h"
#include "report/name_text.h"

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\'': out += "&apos;"; ++i; continue;
      default: break;
    }
    const auto decoded = DecodeUtf8Char(text.substr(i));
    if (!decoded) {
      // Never in a visible form; kept out all the same.
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      ++i;
      continue;
    }
    const char32_t code_point = decoded->code_point;
    // XML 1.0 allows tab, LF, CR, and from U+0020 on but U+FFFE and U+FFFF.
    if ((code_point < 0x20 && code_point != '\t' && code_point != '\n' && code_point != '\r') ||
        code_point == 0xFFFE || code_point == 0xFFFF) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += code_point < 0x100 ? "\\x" : "\\u";
      for (int shift = code_point < 0x100 ? 4 : 12; shift >= 0; shift -= 4) out += kHex[(code_point >> shift) & 0xF];
    } else {
      out.append(text.substr(i, decoded->length));
    }
    i += decoded->length;
  }
  return out;
}

void JunitReport::InitialiseReport() {
  cases_.clear();
  tests_ = 0;
  failures_ = 0;
  output_.Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"brindleck-check\">\n");
}

void JunitReport::AddUnreadableModel(std::string path, std::string reason) {
  unreadable_.emplace_back(std::move(path), std::move(reason));
}

void JunitReport::AddCase(std::string_view suite, std::string_view name, std::string_view file,
                          const std::vector<CiFinding>& findings) {
  ++tests_;
  cases_ += "    <testcase classname=\"" + XmlEscape(suite) + "\" name=\"" + XmlEscape(name) + "\"";
  if (!file.empty()) cases_ += " file=\"" + XmlEscape(file) + "\"";
  if (findings.empty()) {
    cases_ += "/>\n";
    return;
  }
  cases_ += ">\n";
  std::string properties;
  std::string failures;
  for (const CiFinding& finding : findings) {
    const std::string code(CodeName(finding.code));
    const std::string message = XmlEscape(finding.message);
    if (gate_.Fails(finding.code)) {
      ++failures_;
      failures += "      <failure type=\"" + code + "\" message=\"" + message + "\">" +
                  std::string(SeverityName(CodeSeverity(finding.code))) + " " + code + ": " + message +
                  "</failure>\n";
    } else {
      properties += "        <property name=\"" + code + "\" value=\"" + message + "\"/>\n";
    }
  }
  if (!properties.empty()) cases_ += "      <properties>\n" + properties + "      </properties>\n";
  cases_ += failures;
  cases_ += "    </testcase>\n";
}

void JunitReport::GenerateReport(const ReportSection& section) {
  const std::string suite = FileNameText(section.heading);
  if (section.part.first) {
    cases_.clear();
    tests_ = 0;
    failures_ = 0;
  }
  std::vector<CiFinding> findings;
  const auto add = [&](FindingCode code, std::string message) {
    if (!gate_.Ignores(code)) findings.push_back({code, std::move(message)});
  };
  if (section.record == nullptr) {
    add(FindingCode::kUnreadableFolder, "Folder could not be read");
    AddCase(suite, suite, FileNameText(section.folder_path), findings);
  } else {
    const std::vector<clsModelStatus>& models = section.record->colModels;
    for (size_t index = 0; index < models.size(); ++index) {
      const clsModelStatus& model = models[index];
      findings.clear();
      const std::string file = ModelFilePath(section, index);
      for (const auto& [path, reason] : unreadable_) {
        if (path == file) add(FindingCode::kUnreadableModel, FileNameText(path) + ": " + reason);
      }
      std::vector<CiFinding> found;
      AppendModelFindings(section, index, found);
      for (CiFinding& finding : found) add(finding.code, std::move(finding.message));
      AddCase(suite, FileNameText(model.strName), FileNameText(file), findings);
    }
  }
  if (!section.part.last) return;
  std::string out = "  <testsuite name=\"" + XmlEscape(suite) + "\" tests=\"" + std::to_string(tests_) +
                    "\" failures=\"" + std::to_string(failures_) + "\" errors=\"0\" skipped=\"0\">\n";
  out += cases_;
  out += "  </testsuite>\n";
  cases_.clear();
  output_.Write(out);
}

void JunitReport::FinaliseReport(const ReportLine* /*closing_line*/) { output_.Write("</testsuites>\n"); }
