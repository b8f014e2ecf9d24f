// The hash of names for the open-addressing tables of names.
#pragma once

#include <cstdint>
#include <string_view>

// FNV-1a of the bytes, then mixed so the low bits, which pick a table's
// slot, are spread.
inline uint64_t FnvHash(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  hash ^= hash >> 29;
  hash *= 0xbf58476d1ce4e5b9ULL;
  return hash ^ (hash >> 32);
}
