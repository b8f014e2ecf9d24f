/*
 * Builds the CI findings for one model straight from the section's record, whatever lines the
 * options show. The model's own codes come from ModelFindings, then each mapped bitmap's and then
 * each standard bitmap's codes come from BitmapFindings. Each code is paired with a message in
 * visible form, made from the same texts the text report uses.
 */
#include "report/ci_findings.h"

#include "report/name_text.h"
#include "report/text_report.h"

namespace {

// A bitmap's finding as its line would read: "name (mapped): status".
std::string BitmapMessage(const clsBMPStatus& bitmap, FindingCode code) {
  std::string message = BitmapNameText(bitmap.strName);
  if (!bitmap.strMappedName.empty()) message += " (" + FileNameText(bitmap.strMappedName) + ")";
  message += ": ";
  message += code == FindingCode::kFoundAsOtherCase ? std::string_view("found under another letter case")
                                                    : BitmapStatusText(bitmap.intStatus);
  return message;
}

}  // namespace

void AppendModelFindings(const ReportSection& section, size_t index, std::vector<CiFinding>& out) {
  const clsModelStatus& model = section.record->colModels[index];
  for (const FindingCode code : ModelFindings(model)) {
    // An unreadable model's message is the read-failure prefix followed by the failure text shown
    // as a file name, in place of the status text.
    out.push_back({code, code == FindingCode::kUnreadableModel
                             ? std::string(kReadFailureText) + FileNameText(model.read_failure)
                             : std::string(ModelStatusText(model.intStatus))});
  }
  const auto add_bitmaps = [&](const std::vector<clsBMPStatus>& bitmaps, bool mapped) {
    for (size_t i = 0; i < bitmaps.size(); ++i) {
      const BitmapFacts* facts = section.facts != nullptr ? FactsOf(*section.facts, index, mapped, i) : nullptr;
      // A mapped bitmap counts as examined only when the section's choice includes mapped
      // defaults, and an unexamined one gives no findings. Standard bitmaps are always examined.
      const bool examined = !mapped || section.choice.mapped_defaults;
      for (const FindingCode code : BitmapFindings(bitmaps[i], examined, facts)) {
        out.push_back({code, BitmapMessage(bitmaps[i], code)});
      }
    }
  };
  add_bitmaps(model.colMappedBitmaps, true);
  add_bitmaps(model.colStandardBitmaps, false);
}
