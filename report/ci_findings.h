// The findings of a section's models as the CI outputs show them: each with
// its code and a message in visible form ("gone.bmp: Missing"), taken from
// the records whatever lines the report options show.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report/finding_codes.h"
#include "report/report_lines.h"

struct CiFinding {
  FindingCode code;
  std::string message;  // visible form, not yet escaped for any format
};

// Appends the findings of model `index` of the section's record (which must
// be there): the model's own, then its mapped and other bitmaps', in order.
void AppendModelFindings(const ReportSection& section, size_t index, std::vector<CiFinding>& out);
