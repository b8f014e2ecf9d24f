// Why a bitmap file is neither accepted form, in plain words: what the file
// is when it is no BMP or PBMP at all, or every rule it breaks, with the
// numbers, when it is one. Said from the bytes the header tests read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model_check/bitmap_facts.h"
#include "model_check/bitmap_formats.h"

class FileSystem;

// Everything that keeps a file the header tests rejected from either form,
// from their read alone: what the file is when it is no BMP or PBMP at all
// (one part), else every rule it breaks. BMP rules come in the order magic,
// header size, bits per pixel, compression, planes, palette colours,
// important colours, pixel offset, file size, data size (PBMP rules
// likewise: magic, "head" block, the value at 16, the values at 28 and 32,
// "data" tag, data size, length field, file size).
std::vector<FailedRule> InvalidBitmapRules(const BitmapHeaderRead& read);

// The same, reading a few more bytes of the file at `path` where the reason
// needs them (a TGA image is known by its last 26 bytes).
std::vector<FailedRule> InvalidBitmapRules(const BitmapHeaderRead& read, const std::string& path, FileSystem& fs);

// The parts in one line: the first, then each other after "; also: " (a
// rule's own words may hold a "; ").
std::string ReasonText(const std::vector<FailedRule>& rules);

// ReasonText of InvalidBitmapRules.
std::string InvalidBitmapReason(const BitmapHeaderRead& read);
std::string InvalidBitmapReason(const BitmapHeaderRead& read, const std::string& path, FileSystem& fs);

// A count with thousands separated by commas: 4150 -> "4,150".
std::string WithThousands(int64_t value);
