// Finding the bitmap names of a model file without holding the file: the
// names ExtractBmpNames gives on the file's lower-cased bytes, ".bmp" as the
// suffix and the zero byte as the delimiter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class FileSystem;

// The names in `bytes`, lower-cased, in order.
std::vector<std::string> ScanBmpNames(std::string_view bytes);

// The names in the file at `path`, read in pieces so that a file of any
// size is scanned in bounded memory; empty when the file cannot be opened or
// read.
std::vector<std::string> ScanModelFile(const std::string& path, FileSystem& fs);
