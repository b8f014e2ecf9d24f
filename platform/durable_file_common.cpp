// What durable files share on every system: finishing and committing over
// each system's own steps, and the one-shot write.

#include <cerrno>
#include <system_error>

#include "platform/durable_file.h"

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
