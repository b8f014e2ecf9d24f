/*
 * Builds synthetic folder check records sized to a wanted report length, runs them through a
 * ReportWriter into an RTF document or a ShownReport, and counts report lines in RTF text. Both
 * report builders use the same call order on a FakeSurface set up by ForBenchmarks:
 * InitialiseReport, GenerateReport once per folder, then FinaliseReport.
 */
#include "bench/bench_support.h"

#include <utility>


std::vector<clsFolderStatus> MakeRecords(int64_t lines) {
  constexpr int16_t kStatuses[] = {bmpOK, bmpInvalid, bmpInRBVol, bmpInPatchVol, bmpMissing, bmpPhoenix};
  std::vector<clsFolderStatus> folders;
  // Counts the report lines the records will produce, so record building can stop near the
  // requested size.
  int64_t written = 0;
  int model_index = 0;
  while (written < lines) {
    clsFolderStatus folder;
    folder.strName = "/data/pack" + std::to_string(folders.size()) + "/";
    folder.blnOK = false;
    ++written;  // the heading
    // The check runs before each model's 16 lines are added, so the total can pass `lines` by up
    // to 15.
    for (int m = 0; m < 50 && written < lines; ++m, ++model_index) {
      clsModelStatus model;
      model.strName = "MD" + std::to_string(1000 + model_index % 9000) + "XYZ.DML";
      // Models 0, 7, 14 and so on get modelNoDTS; the rest get modelBadBitmaps.
      model.intStatus = model_index % 7 == 0 ? modelNoDTS : modelBadBitmaps;
      for (int b = 0; b < 2; ++b) {
        // Statuses cycle through kStatuses by (model_index + b) % 6; model 4, for example, gets
        // bmpMissing then bmpPhoenix.
        model.colMappedBitmaps.push_back({kStatuses[(model_index + b) % 6], b == 0 ? "fus.bmp" : "rud.bmp",
                                          "03" + std::to_string(model_index % 90 + 10) + "1004.bmp"});
      }
      for (int b = 0; b < 10; ++b) {
        std::string name = "tex" + std::to_string((model_index * 3 + b) % 400) + ".bmp";
        // Every fifth model's last bitmap name gets a brace, which RTF has to escape.
        if (b == 9 && model_index % 5 == 0) name = "odd{" + name;
        model.colStandardBitmaps.push_back({kStatuses[(model_index + b) % 6], std::move(name), ""});
      }
      // Model line, two sub-headings, twelve bitmap lines, the blank line.
      written += 16;
      folder.colModels.push_back(std::move(model));
    }
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::string MakeReport(int64_t lines) {
  FakeSurface surface;
  ForBenchmarks(surface);
  RtfDocument document(surface);
  ReportWriter report(surface, surface, {&document});
  report.InitialiseReport();
  for (clsFolderStatus& folder : MakeRecords(lines)) report.GenerateReport(std::move(folder));
  report.FinaliseReport();
  return surface.report_rtf;
}

ShownReport MakeShownReport(int64_t lines) {
  FakeSurface surface;
  ForBenchmarks(surface);
  ShownReport shown;
  ReportWriter report(surface, surface, {&shown});
  report.InitialiseReport();
  for (clsFolderStatus& folder : MakeRecords(lines)) report.GenerateReport(std::move(folder));
  report.FinaliseReport();
  return shown;
}

size_t CountLines(std::string_view rtf) {
  constexpr std::string_view kPar = R"(\par)";
  size_t count = 0;
  for (size_t at = rtf.find(kPar); at != std::string_view::npos; at = rtf.find(kPar, at + kPar.size())) {
    // "\pard" is another word.
    const size_t end = at + kPar.size();
    // A lowercase letter right after "\par" means a longer control word, so that match is not
    // counted.
    if (end < rtf.size() && rtf[end] >= 'a' && rtf[end] <= 'z') continue;
    ++count;
  }
  return count;
}
