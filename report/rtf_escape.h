// Escaping of names written into the report, so no name can break the RTF.
#pragma once

#include <string>
#include <string_view>

// A bitmap name: bytes from a model file. "\", "{", "}" get a backslash;
// bytes outside 0x20..0x7E become \'hh.
std::string RtfEscapeBitmapName(std::string_view name);

// A name from the file system, read as UTF-8. "\", "{", "}" get a backslash;
// non-ASCII characters become \uN? per UTF-16 unit; control characters and
// bytes that are not valid UTF-8 become \'hh.
std::string RtfEscapeFileName(std::string_view name);

// The same, appended to `out`.
void AppendRtfBitmapName(std::string& out, std::string_view name);
void AppendRtfFileName(std::string& out, std::string_view name);
