// The streamed report, over DurableFile.

#include "report/report_file.h"

#include <cerrno>
#include <system_error>

// Opening is tried only once; after a failed open, `error_` keeps the reason and every later call
// returns false.
bool ReportFileOutput::Target::Open() {
  if (!opened_) {
    opened_ = true;
    file_.Open(path_, error_);
  }
  return error_.empty();
}

// The first bytes that reach the target open its file.
bool ReportFileOutput::Target::Write(std::string_view bytes) { return Open() && file_.Write(bytes); }

bool ReportFileOutput::Target::Finish(std::string& error) {
  if (!Open()) {
    error = error_;
    return false;
  }
  return file_.Finish(error);
}

bool ReportFileOutput::Target::Commit(std::string& error) {
  if (!Open()) {
    error = error_;
    return false;
  }
  return file_.Commit(error);
}

// Opening first and then releasing the held bytes leaves everything written in the file before it
// is finished; Commit does the same before putting the file in place.
bool ReportFileOutput::Finish(std::string& error) {
  target_.Open();
  held_.Release();
  return target_.Finish(error);
}

bool ReportFileOutput::Commit(std::string& error) {
  target_.Open();
  held_.Release();
  return target_.Commit(error);
}
