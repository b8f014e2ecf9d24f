// The report of one run: an RTF document collected as fragments, handed
// whole to the report box at the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check_records.h"
#include "folder_check.h"
#include "window_surface.h"

// The document's opening: font table, colour table, tab stop, Courier 10 pt.
inline constexpr std::string_view kReportHeader =
    R"({\rtf1\ansi\deff0\deftab720{\fonttbl{\f0\fswiss MS Sans Serif;}{\f1\froman\fcharset2 Symbol;}{\f2\fmodern Courier;}})"
    R"({\colortbl\red0\green0\blue0;\red255\green0\blue0;\red255\green128\blue0;\red43\green213\blue68;\red0\green0\blue255;})"
    R"(\deflang2057\pard\tx3550\plain\f2\fs20)";
static_assert(kReportHeader.size() == 272);

class ReportDocument final : public FolderSink {
 public:
  explicit ReportDocument(WindowSurface& surface) : surface_(surface) {}

  // Opens a new document and empties the report box.
  void InitialiseReport();
  // Appends one fragment, empty or not.
  void AddReportPart(std::string part);
  // Adds the closing line, joins the document, closes it with "}", hands it
  // to the report box and empties the status line.
  void FinaliseReport();

  // Writes the section of one folder record.
  void GenerateReport(clsFolderStatus aFolder);
  // Writes the section of a folder that could not be read.
  void ReportUnreadableFolder(std::string_view heading);

  // FolderSink
  void FolderChecked(clsFolderStatus folder) override { GenerateReport(std::move(folder)); }
  void FolderUnreadable(const std::string& heading) override { ReportUnreadableFolder(heading); }

  std::vector<std::string> strReportParts;
  int32_t lngPartCount = 0;
  bool blnAllClean = true;

 private:
  WindowSurface& surface_;
};
