// Why a bitmap file is neither accepted form, in plain words: what the file
// is when it is no BMP or PBMP at all, or the rule it breaks, with the
// numbers, when it is one. Said from the bytes the header tests read.
#pragma once

#include <cstdint>
#include <string>

#include "model_check/bitmap_formats.h"

class FileSystem;

// The reason for a file the header tests rejected, from their read alone.
// BMP rules are named in the order magic, header size, bits per pixel,
// compression, planes, colour counts, pixel offset, file size, data size
// (PBMP rules likewise: magic, header block, format values, data block, data
// size, length field, file size): the first that fails, then how many more.
std::string InvalidBitmapReason(const BitmapHeaderRead& read);

// The same, reading a few more bytes of the file at `path` where the reason
// needs them (a TGA image is known by its last 26 bytes).
std::string InvalidBitmapReason(const BitmapHeaderRead& read, const std::string& path, FileSystem& fs);

// A count with thousands separated by commas: 4150 -> "4,150".
std::string WithThousands(int64_t value);
