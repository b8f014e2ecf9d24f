/*
 * Turns each folder section into one JUnit test suite. GenerateReport makes one test case per
 * model, or a single case for an unreadable folder, through AddCase, which appends escaped XML to
 * cases_ and counts tests and failing findings. A suite's head carries those counts, so it is
 * written only at the section's last part, followed by the held cases. InitialiseReport opens the
 * document and FinaliseReport closes it, so calls go Initialise, then Generate for each part, then
 * Finalise. XmlEscape keeps names and messages from breaking the markup.
 */
#include "report/junit_report.h"

#include "platform/utf8.h"
#include "report/ci_findings.h"
#include "report/name_text.h"

namespace {

// Printable ASCII that XML carries as it is, the most of any name.
bool IsPlainXmlByte(char c) {
  // Any byte at or above 0x7F fails this test whether char is signed or not, so every non-ASCII
  // byte goes on to UTF-8 decoding in XmlEscape.
  return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

}  // namespace

// Copies runs of plain bytes, turns the five XML special characters into entities, and decodes
// everything else as UTF-8 to decide whether to keep it or write a visible escape.
std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // A run of plain bytes is copied at once.
    size_t plain = i;
    while (plain < text.size() && IsPlainXmlByte(text[plain])) ++plain;
    if (plain > i) {
      out.append(text, i, plain - i);
      i = plain;
      continue;
    }
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\'': out += "&apos;"; ++i; continue;
      default: break;
    }
    // A byte that does not begin a valid UTF-8 sequence becomes \x and two hex digits (0xFF gives
    // \xFF), and only that one byte is consumed.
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
      // Allowed characters, multi-byte ones included, keep their own bytes.
      out.append(text.substr(i, decoded->length));
    }
    i += decoded->length;
  }
  return out;
}

// Clears any held suite so a report that starts again carries no cases over, then opens the root
// element that FinaliseReport closes.
void JunitReport::InitialiseReport() {
  cases_.clear();
  tests_ = 0;
  failures_ = 0;
  output_.Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"brindleck-check\">\n");
}

// Counts the case, and a case with no findings is self-closing. Findings the gate fails become
// failure elements and are counted; all others become properties, which are written before the
// failures inside the case. The name and file are escaped here, but the suite is used as given.
void JunitReport::AddCase(std::string_view escaped_suite, std::string_view name, std::string_view file,
                          const std::vector<CiFinding>& findings) {
  ++tests_;
  cases_ += "    <testcase classname=\"";
  cases_ += escaped_suite;
  cases_ += "\" name=\"";
  cases_ += XmlEscape(name);
  cases_ += '"';
  if (!file.empty()) {
    cases_ += " file=\"";
    cases_ += XmlEscape(file);
    cases_ += '"';
  }
  if (findings.empty()) {
    cases_ += "/>\n";
    return;
  }
  cases_ += ">\n";
  std::string properties;
  std::string failures;
  for (const CiFinding& finding : findings) {
    const std::string_view code = CodeName(finding.code);
    // The message is escaped once and used both in the attribute and in the element's text.
    const std::string message = XmlEscape(finding.message);
    if (gate_.Fails(finding.code)) {
      ++failures_;
      for (const std::string_view part : {std::string_view("      <failure type=\""), code,
                                          std::string_view("\" message=\""), std::string_view(message),
                                          std::string_view("\">"), SeverityName(CodeSeverity(finding.code)),
                                          std::string_view(" "), code, std::string_view(": "),
                                          std::string_view(message), std::string_view("</failure>\n")}) {
        failures += part;
      }
    } else {
      for (const std::string_view part : {std::string_view("        <property name=\""), code,
                                          std::string_view("\" value=\""), std::string_view(message),
                                          std::string_view("\"/>\n")}) {
        properties += part;
      }
    }
  }
  // The properties wrapper is left out when every finding failed.
  if (!properties.empty()) {
    cases_ += "      <properties>\n";
    cases_ += properties;
    cases_ += "      </properties>\n";
  }
  cases_ += failures;
  cases_ += "    </testcase>\n";
}

void JunitReport::GenerateReport(const ReportSection& section) {
  const std::string suite = FileNameText(section.heading);
  const std::string escaped_suite = XmlEscape(suite);
  // The first part of a folder starts a fresh suite; later parts add to the same held cases and
  // counts.
  if (section.part.first) {
    cases_.clear();
    tests_ = 0;
    failures_ = 0;
  }
  std::vector<CiFinding> findings;
  // Findings of ignored codes are dropped here, so they neither show nor count as failures.
  const auto add = [&](FindingCode code, std::string message) {
    if (!gate_.Ignores(code)) findings.push_back({code, std::move(message)});
  };
  // A section with no record is an unreadable folder: it becomes one case named after the heading,
  // with the folder path as its file.
  if (section.record == nullptr) {
    add(FindingCode::kUnreadableFolder, "Folder could not be read");
    AddCase(escaped_suite, suite, FileNameText(section.folder_path), findings);
  } else {
    const std::vector<clsModelStatus>& models = section.record->colModels;
    std::vector<CiFinding> found;
    for (size_t index = 0; index < models.size(); ++index) {
      const clsModelStatus& model = models[index];
      // The list is reused for each model and cleared, so each case carries only its own model's
      // findings.
      findings.clear();
      const std::string file = ModelFilePath(section, index);
      found.clear();
      AppendModelFindings(section, index, found);
      for (CiFinding& finding : found) add(finding.code, std::move(finding.message));
      // Every model becomes a case even without findings, so tests counts models.
      AddCase(escaped_suite, FileNameText(model.strName), FileNameText(file), findings);
    }
  }
  // Parts before the last only hold their cases.
  if (!section.part.last) return;
  // The suite's cases go out as they are held, not copied behind its head.
  output_.Write("  <testsuite name=\"" + escaped_suite + "\" tests=\"" + std::to_string(tests_) + "\" failures=\"" +
                std::to_string(failures_) + "\" errors=\"0\" skipped=\"0\">\n");
  output_.Write(cases_);
  output_.Write("  </testsuite>\n");
  // Cleared once written, so the next suite cannot repeat these cases.
  cases_.clear();
}

// Closes the root element; the closing line is not used.
void JunitReport::FinaliseReport(const ReportLine* /*closing_line*/) { output_.Write("</testsuites>\n"); }
