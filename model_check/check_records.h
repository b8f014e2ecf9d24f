// The records a check produces and the report reads: a folder (or a set of
// chosen files) holds its models, a model holds its bitmaps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bitmap status, clsBMPStatus::intStatus.
inline constexpr int16_t bmpOK = 0;
inline constexpr int16_t bmpInvalid = 1;
inline constexpr int16_t bmpInRBVol = 2;
inline constexpr int16_t bmpInPatchVol = 3;
inline constexpr int16_t bmpMissing = 4;
inline constexpr int16_t bmpPhoenix = 5;

// Model status, clsModelStatus::intStatus.
inline constexpr int16_t modelOK = 0;
inline constexpr int16_t modelNoDML = 1;
inline constexpr int16_t modelNoDTS = 2;
inline constexpr int16_t modelMismatch = 3;
inline constexpr int16_t modelBadBitmaps = 4;

struct clsBMPStatus {
  int16_t intStatus = bmpOK;
  std::string strName;        // as found in the model file, lower case
  std::string strMappedName;  // default mapped name, or empty
};

// The name a bitmap's file is looked for by: its default mapped name, if it
// has one.
inline const std::string& LookedForName(const clsBMPStatus& bitmap) {
  return bitmap.strMappedName.empty() ? bitmap.strName : bitmap.strMappedName;
}

struct clsModelStatus {
  std::string strName;  // file name without its folder
  int16_t intStatus = modelOK;
  std::vector<clsBMPStatus> colStandardBitmaps;  // bitmaps without a mapped name
  std::vector<clsBMPStatus> colMappedBitmaps;    // bitmaps with a mapped name
  // Why the model file could not be read ("Permission denied"); empty when
  // it could. A model that could not be read was not checked: it is a
  // problem of its folder, whatever its status says of its bitmaps.
  std::string read_failure;
};

struct clsFolderStatus {
  std::string strName;  // the section heading
  bool blnOK = true;
  std::vector<clsModelStatus> colModels;
};

// Which part of its folder a record is: a folder of many models is handed
// on in parts, each with the next of its models in order, so that no more
// than a part's records are held at once. Its lone DTS files come in the
// last part. Most folders are one part, first and last.
struct RecordPart {
  bool first = true;
  bool last = true;
};
