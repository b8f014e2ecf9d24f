#include "model_check/model_check.h"

#include "platform/file_path.h"
#include "model_check/mod_utils.h"

std::string ReadFileBytes(const std::string& path, FileSystem& fs) {
  FileRead file = fs.ReadWholeFile(path);
  if (!file.ok()) return {};
  file.bytes.push_back('\0');
  return std::move(file.bytes);
}

bool CheckBitmaps(const std::vector<std::string>& names, const std::string& folder,
                  std::vector<clsBMPStatus>& mapped, std::vector<clsBMPStatus>& standard,
                  std::string_view model_file_name, CheckContext& context) {
  bool blnAllFound = true;
  // Most names are not standard parts: room for all of them up front.
  standard.reserve(standard.size() + names.size());
  for (const std::string& name : names) {
    clsBMPStatus bitmap;
    bitmap.strName = name;
    bitmap.strMappedName = modUtils::MappedBmpName(name, model_file_name);
    const bool has_mapped = !bitmap.strMappedName.empty();

    // A mapped bitmap is only examined while the option asks for it.
    if (has_mapped && !context.options().mapped_defaults) {
      bitmap.intStatus = bmpOK;
    } else {
      const std::string& tested = has_mapped ? bitmap.strMappedName : name;
      if (const auto file_status = context.BitmapFileStatus(folder, tested)) {
        // A file of that name: its form decides.
        bitmap.intStatus = *file_status;
      } else if (context.InRBVol(name)) {
        // No file: the lists are searched for the bitmap's own name.
        bitmap.intStatus = bmpInRBVol;
      } else if (context.InPatchVol(name)) {
        bitmap.intStatus = bmpInPatchVol;
      } else {
        bitmap.intStatus = bmpMissing;
      }
      if (bitmap.intStatus == bmpInvalid || bitmap.intStatus == bmpMissing) blnAllFound = false;
    }
    (has_mapped ? mapped : standard).push_back(std::move(bitmap));
  }
  return blnAllFound;
}

clsModelStatus CheckModelAs(const std::string& path, const std::string& folder, const std::string& model_file_name,
                            CheckContext& context) {
  // The status shows while the file is read.
  context.status().SetStatus("Checking " + path);

  // The names of the lower-cased file, found in one pass over it without
  // holding the whole file.
  const ScannedModel scanned = context.ModelBitmapNames(path);

  clsModelStatus model;
  model.strName = model_file_name;
  const bool all_found =
      CheckBitmaps(scanned.names, folder, model.colMappedBitmaps, model.colStandardBitmaps, model_file_name, context);
  model.intStatus = all_found ? modelOK : modelBadBitmaps;
  if (scanned.read_error != 0) model.read_failure = ErrorText(scanned.read_error);
  return model;
}

clsModelStatus CheckModel(const std::string& path, CheckContext& context) {
  // The folder keeps its "/"; a bare name lives in the current folder.
  const PathParts parts = SplitPath(path);
  return CheckModelAs(path, parts.folder, parts.name, context);
}
