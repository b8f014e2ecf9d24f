// The facts of one bitmap line in words a person reads: for a tooltip or a
// details dialog over a line of the report box, and for the lines the text
// report adds under a line with --explain. Everything is owned text
// (UTF-8), so it may be kept after the section is gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model_check/bitmap_facts.h"
#include "report/report_lines.h"

struct BitmapLineFacts {
  std::string name;         // the bitmap's name as the report shows it
  std::string mapped_name;  // its default mapped name, or empty
  int16_t status = bmpOK;
  std::string status_text;  // "Invalid BMP Type", "Missing", "OK", ...
  bool examined = true;     // false: a mapped bitmap the run did not examine
  // The file that decided the status, its folder included, as text to show
  // (visible escapes); empty for none.
  std::string file;
  // The same file's path as its bytes on disk, to read, open or copy.
  std::string file_path;
  // The file's name when it differs in case from the name looked for
  // (the mapped name, if any); empty otherwise.
  std::string found_as;
  // Other files of that folder whose names differ from it only in case.
  std::vector<std::string> other_case_files;
  // Why an invalid bitmap's file is neither form: every rule it breaks, in
  // order, and the same in one line.
  std::vector<std::string> rules;
  std::string reason;
  // Its file reads as valid now: the rule that says so, which the words of
  // a report older than the file word otherwise (ChangedRuleText).
  std::optional<HeaderRule> changed;
  struct Lead {
    std::string path;  // a file's path, or a name as a volume list holds it
    // Why it may be the bitmap, and when the lead is a file that is not
    // valid either, that too.
    std::string why;
  };
  std::vector<Lead> leads;  // where a missing bitmap may be, closest first
};

// The facts of a bitmap line (kMappedBitmap, kOtherBitmap, or kBitmapName
// for one not examined) of a section whose run gathered facts; nullopt for
// any other line or when the run gathered none.
std::optional<BitmapLineFacts> LineFacts(const ReportSection& section, const ReportLine& line);

// Whether ExplanationLines would say anything for the line: cheaper than
// asking for its facts, which most lines have nothing to tell of.
bool HasExplanation(const ReportSection& section, const ReportLine& line);

// How the rules an invalid bitmap breaks are laid out: on one line, as its
// reason (the text report), or one line each, every one after the first
// starting "also: " (a tooltip, where a long line would not wrap).
enum class ReasonLayout { kOneLine, kLinePerRule };

// The facts as short lines of text, without indent or line ends: the
// reason of an invalid bitmap, the leads of a missing one ("maybe PATH:
// WHY"), and the file a bitmap was found as when its name differs in case
// or other files share its name. Empty when there is nothing to tell.
std::vector<std::string> ExplanationLines(const BitmapLineFacts& facts,
                                          ReasonLayout layout = ReasonLayout::kOneLine);

// What a lead's file is, when it is not valid, to follow its why: ", but it
// is not a valid BMP either"; empty for a valid file or a lead that is none.
std::string_view LeadFormText(LeadForm form);
