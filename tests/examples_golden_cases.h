// The cases of the checker's golden output for the bundled examples: each
// case's arguments, the folder of the source tree it runs in, its exit
// status and what it says on standard error. The files tests/golden/<case>.txt
// and <case>.rtf hold its output on Linux; the Windows build's test maps
// them to its separator.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct GoldenCase {
  const char* name;            // also the stem of the golden files
  const char* working_folder;  // relative to the source tree
  std::vector<std::string> args;
  int status;
  const char* err = "";  // what it says on standard error
};

inline std::ostream& operator<<(std::ostream& os, const GoldenCase& c) { return os << c.name; }

// From the source tree: the lists that make_examples.py writes, not the
// copies the build placed beside the program.
inline const std::vector<GoldenCase> kGoldenCases = {
    {"Tree", ".", {"--lists", "data", "--tree", "examples/models"}, 1},
    {"TreeProblemsOnly", ".", {"--lists", "data", "--problems-only", "--tree", "examples/models"}, 1},
    {"TreeMappedDefaults", ".", {"--lists", "data", "--mapped-defaults", "--tree", "examples/models"}, 1},
    {"TreeProblemsOnlyMappedDefaults",
     ".",
     {"--lists", "data", "--problems-only", "--mapped-defaults", "--tree", "examples/models"},
     1},
    {"FolderClean", ".", {"--lists", "data", "--mapped-defaults", "--folder", "examples/models/clean"}, 0},
    {"FolderProblems", ".", {"--lists", "data", "--folder", "examples/models/problems/"}, 1},
    // A folder whose only content is a subfolder: no model of its own, which
    // no pipeline may take for a clean run.
    {"FolderWithoutModels",
     ".",
     {"--lists", "data", "--folder", "examples/models/nested"},
     3,
     "brindleck-check: no model files found under examples/models/nested; models found below; use --tree\n"},
    // Bare names and names with a folder part, taken from the working folder.
    {"Files",
     "examples/models/clean",
     {"--lists", "../../../data", "ABCD1XYZ.DML", "EFGH1XYZ.DML", "../nested/hangar/abcd2xyz.dml",
      "../problems/JKLM1XYZ.DML"},
     1},
    {"FilesClean", "examples/models", {"--lists", "../../data", "clean/IJKL1XYZ.DML", "clean/EFGH1XYZ.DML"}, 0},
    {"FilesProblemsOnlyMappedDefaults",
     "examples/models/clean",
     {"--lists", "../../../data", "--problems-only", "--mapped-defaults", "ABCD1XYZ.DML",
      "../problems/MNOP1XYZ.DML", "../nested/hangar/old/KLMN1OPQ.DML", "../problems/A.DML"},
     1},
};
