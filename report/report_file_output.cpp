// What report files share on every system: the one-shot save and the
// streamed report, over DurableFile.

#include "report/report_file.h"

#include <cerrno>
#include <system_error>

// Finish's one way for every system: whatever failed while writing, or
// the file stored (each system's own SyncToDisk).
bool DurableFile::Finish(std::string& error) {
  error.clear();
  if (!open_) {
    error = std::generic_category().message(EBADF);
    return false;
  }
  const auto fail = [&](int error_number) {
    DropTemporary();
    open_ = false;
    error = std::generic_category().message(error_number);
    return false;
  };
  if (write_error_ != 0) return fail(write_error_);
  int sync_error = 0;
  if (mode_ != Mode::kDirect && !SyncToDisk(sync_error)) return fail(sync_error);
  finished_ = true;
  return true;
}

// Commit's one way for every system: the file written whole, then put in
// its place (Replace or CopyInPlace, each system's own) or, for a device or
// a pipe, only closed.
bool DurableFile::Commit(std::string& error) {
  if (!finished_ && !Finish(error)) return false;
  finished_ = false;
  const auto fail = [&](int error_number) {
    DropTemporary();
    open_ = false;
    error = std::generic_category().message(error_number);
    return false;
  };
  if (mode_ == Mode::kDirect) {
    if (!fd_.Close()) return fail(errno);
    open_ = false;
    return true;
  }
  int error_number = 0;
  if (!(mode_ == Mode::kReplace ? Replace(error_number) : CopyInPlace(error_number))) return fail(error_number);
  open_ = false;
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string& error) {
  DurableFile file;
  if (!file.Open(path, error)) return false;
  file.Write(content);
  return file.Commit(error);
}

bool ReportFileOutput::Target::Open() {
  if (!opened_) {
    opened_ = true;
    file_.Open(path_, error_);
  }
  return error_.empty();
}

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
