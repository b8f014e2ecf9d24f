#include "report/report_writer.h"

#include <string>
#include <utility>

void ReportWriter::InitialiseReport() {
  blnAllClean = true;
  any_section_ = false;
  summary_ = RunSummary();
  for (ReportSink* sink : sinks_) sink->InitialiseReport();
}

void ReportWriter::GenerateReport(clsFolderStatus aFolder) {
  // The options are read when the section is written.
  const ReportChoice choice{options_.AllBmpsValue() != 0, options_.MappedDefaultsValue() != 0};
  section_.lines.clear();
  section_.written_models.clear();
  SectionLines(aFolder, choice, section_);
  summary_.Add(aFolder, choice.mapped_defaults);
  for (const clsModelStatus* model : section_.written_models) {
    status_.SetStatus("Writing Report on " + model->strName);
  }
  if (!aFolder.blnOK) blnAllClean = false;
  Hand(section_);
}

void ReportWriter::ReportUnreadableFolder(std::string_view heading) {
  section_.lines.clear();
  section_.written_models.clear();
  UnreadableSectionLines(heading, section_);
  ++summary_.unreadable_folders;
  blnAllClean = false;
  Hand(section_);
}

void ReportWriter::Hand(const ReportSection& section) {
  any_section_ = true;
  for (ReportSink* sink : sinks_) sink->GenerateReport(section);
}

void ReportWriter::FinaliseReport() {
  const std::optional<ReportLine> closing = ClosingLine(any_section_, blnAllClean);
  for (ReportSink* sink : sinks_) sink->FinaliseReport(closing ? &*closing : nullptr);
  status_.ClearStatus();
}

void ReportWriter::AbandonReport() {
  for (ReportSink* sink : sinks_) sink->AbandonReport();
}
