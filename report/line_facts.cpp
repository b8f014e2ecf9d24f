/*
 * Builds the facts of one bitmap line as display text from the section's gathered BitmapFacts, and
 * turns them into short explanation lines. LineFacts fills a BitmapLineFacts, converting every
 * name and path for showing while also keeping the file's raw path. HasExplanation looks at the
 * raw facts directly, as a quick test before building anything. ExplanationLines works only from a
 * built BitmapLineFacts, and LeadFormText supplies the suffix added to a lead's why.
 */
#include "report/line_facts.h"

#include <string_view>

#include "platform/file_path.h"
#include "report/name_text.h"

std::optional<BitmapLineFacts> LineFacts(const ReportSection& section, const ReportLine& line) {
  // With no gathered facts, or no bitmap on the line, there is nothing to tell.
  if (section.facts == nullptr || line.bitmap == nullptr) return std::nullopt;
  // A kBitmapName line is one the run did not examine: it still gets its name and status without
  // facts, while any other line needs facts.
  const bool not_examined = line.kind == LineKind::kBitmapName;
  const BitmapFacts* facts = FactsOfLine(section, line);
  if (facts == nullptr && !not_examined) return std::nullopt;

  const clsBMPStatus& bitmap = *line.bitmap;
  BitmapLineFacts out;
  out.name = BitmapNameText(bitmap.strName);
  out.mapped_name = FileNameText(bitmap.strMappedName);
  out.status = bitmap.intStatus;
  out.examined = !not_examined;
  out.status_text = not_examined ? "Not examined" : std::string(BitmapStatusText(bitmap.intStatus));
  // A line without facts stops here, leaving its file, leads and reasons empty.
  if (facts == nullptr) return out;
  out.file = FileNameText(facts->file);
  out.file_path = facts->file;
  const std::string_view looked_for = LookedForName(bitmap);
  // found_as is set only when the file's base name differs in any byte from the name looked for,
  // e.g. looked for a.bmp but found A.BMP.
  if (!facts->file.empty() && BaseName(facts->file) != looked_for) out.found_as = FileNameText(BaseName(facts->file));
  for (const std::string& other : facts->other_case_files) out.other_case_files.push_back(FileNameText(other));
  // A reason and a lead's why may quote a file name's bytes: they are shown
  // as file names are.
  out.reason = FileNameText(facts->reason);
  for (const FailedRule& failed : facts->rules) {
    out.rules.push_back(FileNameText(failed.text));
    // If both changed rules appear, the later one is kept.
    if (failed.rule == HeaderRule::kChangedToBmp || failed.rule == HeaderRule::kChangedToPbmp) out.changed = failed.rule;
  }
  // Each lead's why has the form text appended, so an invalid file's why ends with ", but it is
  // not a valid BMP either".
  for (const BitmapLead& lead : facts->leads) {
    // A listed name is a bitmap name; every other lead is a path.
    out.leads.push_back({lead.kind == LeadKind::kNearMissListed ? BitmapNameText(lead.path) : FileNameText(lead.path),
                         FileNameText(lead.why) + std::string(LeadFormText(lead.form))});
  }
  return out;
}

// Reads the raw facts instead of building them, and dereferences line.bitmap once facts are found.
bool HasExplanation(const ReportSection& section, const ReportLine& line) {
  const BitmapFacts* facts = FactsOfLine(section, line);
  if (facts == nullptr) return false;
  const clsBMPStatus& bitmap = *line.bitmap;
  const std::string_view looked_for = LookedForName(bitmap);
  return !facts->reason.empty() || bitmap.intStatus == bmpMissing || !facts->other_case_files.empty() ||
         (!facts->file.empty() && BaseName(facts->file) != looked_for);
}

// kNotJudged and kValid add nothing; the empty view after the switch also covers any other value.
std::string_view LeadFormText(LeadForm form) {
  switch (form) {
    case LeadForm::kInvalid: return ", but it is not a valid BMP either";
    case LeadForm::kUnreadable: return ", but it cannot be read";
    case LeadForm::kNotJudged:
    case LeadForm::kValid: break;
  }
  return {};
}

std::vector<std::string> ExplanationLines(const BitmapLineFacts& facts, ReasonLayout layout) {
  std::vector<std::string> lines;
  // With one rule, or with the one-line layout, the joined reason is used instead; rules R1 and R2
  // laid out per rule give "R1" then "also: R2".
  if (layout == ReasonLayout::kLinePerRule && facts.rules.size() > 1) {
    for (size_t i = 0; i < facts.rules.size(); ++i) {
      lines.push_back(i == 0 ? facts.rules[i] : "also: " + facts.rules[i]);
    }
  } else if (!facts.reason.empty()) {
    lines.push_back(facts.reason);
  }
  // Leads are listed only for a missing bitmap the run examined; with no leads, one line says
  // nothing was found.
  if (facts.status == bmpMissing && facts.examined) {
    if (facts.leads.empty()) lines.emplace_back("no file of that name or a similar one nearby, nor in the lists");
    for (const auto& lead : facts.leads) lines.push_back("maybe " + lead.path + ": " + lead.why);
  }
  if (!facts.found_as.empty()) lines.push_back("found as " + facts.found_as + "; the game's look-up ignores case");
  if (!facts.other_case_files.empty()) {
    std::string also = "also there, differing only in case:";
    for (const std::string& other : facts.other_case_files) {
      also += ' ';
      // Only base names are listed, so dir/a.BMP shows as a.BMP.
      also += BaseName(other);
    }
    lines.push_back(std::move(also));
  }
  return lines;
}
