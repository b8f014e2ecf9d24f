// The two volume list texts a run looks bitmap names up in.
#pragma once

#include <string>
#include <string_view>

// The contents of rbvol.txt and 3dpatchvol.txt, exactly as read.
struct VolumeLists {
  std::string strRBVol;
  std::string strPatchVol;
};

inline constexpr std::string_view kRBVolFileName = "rbvol.txt";
inline constexpr std::string_view kPatchVolFileName = "3dpatchvol.txt";
