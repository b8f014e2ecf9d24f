/*
 * Turns a run's folder records into sections and hands each section to every sink, in the order
 * the sinks were given. InitialiseReport resets the clean flag, the section flag and the counts.
 * Each GenerateReport or ReportUnreadableFolder call rebuilds the one reused section, adds to the
 * summary and passes the section on. FinaliseReport sends the summary and then the closing line to
 * every sink.
 */
#include "report/report_writer.h"

#include <algorithm>
#include <string>
#include <utility>

void ReportWriter::InitialiseReport() {
  blnAllClean = true;
  any_section_ = false;
  summary_ = RunSummary();
  for (ReportSink* sink : sinks_) sink->InitialiseReport();
}

bool ReportWriter::WantsFacts() const {
  return std::any_of(sinks_.begin(), sinks_.end(), [](const ReportSink* s) { return s->WantsFacts(); });
}

void ReportWriter::StartSection() {
  section_.lines.clear();
  section_.written_models.clear();
  section_.record = nullptr;
  section_.heading = {};
  section_.folder_path = {};
  section_.model_paths = nullptr;
  section_.model_files = nullptr;
  section_.facts = nullptr;
  section_.part = RecordPart();
}

void ReportWriter::GenerateReport(clsFolderStatus aFolder, const SectionPlace& place) {
  // Progress restarts only at a folder's first part, so later parts of the same folder carry on
  // from where the earlier ones left it.
  if (place.part.first) progress_ = SectionProgress();
  const ReportOptions choice = options_;
  StartSection();
  SectionPartLines(aFolder, choice, progress_, section_);
  // The section points at the local aFolder, so the pointer is cleared once the sinks have it and
  // must not be kept past the call.
  section_.record = &aFolder;
  section_.heading = aFolder.strName;
  section_.folder_path = place.folder;
  section_.model_paths = place.model_paths;
  section_.model_files = place.model_files;
  section_.choice = choice;
  section_.part = place.part;
  section_.facts = place.facts;
  // A non-empty folder means a folder run, whose models are paired with DTS files.
  summary_.Add(aFolder, choice.mapped_defaults, !place.folder.empty(), place.part.first);
  for (const clsModelStatus* model : section_.written_models) {
    status_.SetStatus("Writing Report on " + model->strName);
  }
  if (!aFolder.blnOK) blnAllClean = false;
  Hand(section_);
  section_.record = nullptr;
  section_.facts = nullptr;
}

void ReportWriter::ReportUnreadableFolder(std::string_view heading, std::string_view folder_path) {
  StartSection();
  UnreadableSectionLines(heading, section_);
  section_.heading = heading;
  section_.folder_path = folder_path;
  section_.choice = options_;
  ++summary_.unreadable_folders;
  ++summary_.folders;
  blnAllClean = false;
  Hand(section_);
}

void ReportWriter::FolderWalked() { ++summary_.folders; }

void ReportWriter::Hand(const ReportSection& section) {
  any_section_ = true;
  for (ReportSink* sink : sinks_) sink->GenerateReport(section);
}

void ReportWriter::FinaliseReport() {
  const std::optional<ReportLine> closing = ClosingLine(any_section_, blnAllClean);
  // Every sink gets the summary before any sink gets its end.
  for (ReportSink* sink : sinks_) sink->SummariseReport(summary_);
  for (ReportSink* sink : sinks_) sink->FinaliseReport(closing ? &*closing : nullptr);
  status_.ClearStatus();
}

void ReportWriter::AbandonReport() {
  for (ReportSink* sink : sinks_) sink->AbandonReport();
}
