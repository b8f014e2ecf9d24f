// The headless checker over the bundled examples, compared with its answers
// committed in tests/golden: for each case, the text it prints (<case>.txt),
// the RTF report it writes (<case>.rtf) and its exit status (in the table
// below). Any change to what the checker reports for the examples shows here.
//
// The checker runs in a folder of the source tree with paths relative to it,
// so the output is the same wherever the tree lies. With the environment
// variable BRINDLECK_UPDATE_GOLDEN=1 each case writes its files anew instead
// of comparing them; scripts/update_golden.sh does that, for deliberate
// changes only. Exit statuses are never rewritten: change the table by hand.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/examples_golden_cases.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = BRINDLECK_SOURCE_DIR;
const fs::path kGoldenDir = kSourceDir / "tests" / "golden";

bool Updating() {
  const char* value = std::getenv("BRINDLECK_UPDATE_GOLDEN");
  return value != nullptr && std::string_view(value) == "1";
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.flush()) << "cannot write " << path;
}

// The lines a difference is shown in: text splits after each newline, and an
// RTF report, which is one line, after each \par control word as well.
std::vector<std::string> DiffLines(std::string_view bytes, bool rtf) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool newline = bytes[i] == '\n';
    const bool par = rtf && bytes.substr(i).starts_with("\\par") &&
                     (i + 4 == bytes.size() || !(bytes[i + 4] >= 'a' && bytes[i + 4] <= 'z'));
    if (par) i += 3;
    if (newline || par) {
      lines.emplace_back(bytes.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

// Shows tabs, carriage returns and other control bytes, so that lines that
// differ only in them read differently.
std::string Visible(std::string_view line) {
  std::string out;
  for (const char c : line) {
    if (c == '\n') continue;
    if (c == '\t') {
      out += "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[(c >> 4) & 0xf];
      out += kHex[c & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

// A unified difference of want and got, in lines, with two lines of context
// and the line numbers of each stretch; empty when they are equal.
std::string Difference(const std::string& want, const std::string& got, bool rtf) {
  constexpr size_t kContext = 2;
  const std::vector<std::string> a = DiffLines(want, rtf);
  const std::vector<std::string> b = DiffLines(got, rtf);
  // Longest common subsequence lengths of the tails a[i..] and b[j..].
  std::vector<std::vector<size_t>> common(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = a.size(); i-- > 0;) {
    for (size_t j = b.size(); j-- > 0;) {
      common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  struct Step {
    char mark;              // ' ', '-' or '+'
    size_t line_a, line_b;  // counted from 1
    std::string text;
  };
  std::vector<Step> steps;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      steps.push_back({' ', i + 1, j + 1, a[i]});
      ++i, ++j;
    } else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1])) {
      steps.push_back({'-', i + 1, j + 1, a[i]});
      ++i;
    } else {
      steps.push_back({'+', i + 1, j + 1, b[j]});
      ++j;
    }
  }
  // Every change is shown with the lines around it; stretches that touch
  // are shown as one.
  std::vector<bool> shown(steps.size(), false);
  for (size_t k = 0; k < steps.size(); ++k) {
    if (steps[k].mark == ' ') continue;
    for (size_t m = k > kContext ? k - kContext : 0; m < steps.size() && m <= k + kContext; ++m) shown[m] = true;
  }
  std::string out;
  for (size_t k = 0; k < steps.size(); ++k) {
    if (!shown[k]) continue;
    if (k == 0 || !shown[k - 1]) {
      out += "@@ expected line " + std::to_string(steps[k].line_a) + ", got line " +
             std::to_string(steps[k].line_b) + " @@\n";
    }
    out += steps[k].mark + Visible(steps[k].text) + "\n";
  }
  return out;
}

class ExamplesGoldenTest : public ::testing::TestWithParam<GoldenCase> {
 protected:
  // Compares `got` with the golden file, or writes it there when updating.
  void Expect(const std::string& file_name, const std::string& got, bool rtf) {
    const fs::path golden = kGoldenDir / file_name;
    if (Updating()) {
      WriteWhole(golden, got);
      return;
    }
    ASSERT_TRUE(fs::is_regular_file(golden)) << golden << " is missing: run scripts/update_golden.sh";
    const std::string want = ReadWhole(golden);
    if (want != got) {
      ADD_FAILURE() << "tests/golden/" << file_name << " differs from the checker's output "
                    << "(- expected, + got; \\t is a tab):\n"
                    << Difference(want, got, rtf)
                    << "If the change is meant, run scripts/update_golden.sh and commit the files.";
    }
  }

  TempFolder output;
};

TEST_P(ExamplesGoldenTest, MatchesTheCommittedOutput) {
  const GoldenCase& c = GetParam();
  const std::string report = output.prefix() + "report.rtf";
  std::vector<std::string> args = {"--color=never", "-o", report};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ChildOutcome outcome = RunChild({.program = BRINDLECK_CHECK_EXE,
                                         .args = args,
                                         .working_folder = (kSourceDir / c.working_folder).string(),
                                         .output_folder = output.path().string(),
                                         .environment = {"LC_ALL=C"}});
  EXPECT_EQ(outcome.status, c.status) << "exit status; the expected one is set in " << __FILE__;
  EXPECT_EQ(outcome.err, c.err);
  Expect(std::string(c.name) + ".txt", outcome.out, false);
  Expect(std::string(c.name) + ".rtf", ReadWhole(report), true);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExamplesGoldenTest, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file of a case that was renamed or dropped would otherwise lie there
// unnoticed, looking as if it were still checked.
TEST(ExamplesGoldenFiles, EachBelongsToACase) {
  std::set<std::string> wanted;
  for (const GoldenCase& c : kGoldenCases) {
    wanted.insert(std::string(c.name) + ".txt");
    wanted.insert(std::string(c.name) + ".rtf");
  }
  std::set<std::string> found;
  for (const std::string& name : NamesIn(kGoldenDir)) {
    if (!name.starts_with(".")) found.insert(name);
  }
  EXPECT_EQ(found, wanted);
}

// The difference shown on a mismatch, on a small report.
TEST(ExamplesGoldenDifference, ShowsChangedLinesWithContext) {
  const std::string want = "/a/\n 1\n 2\n\t3\n 4\n 5\n 6\n 7\n 8\n 9\n";
  const std::string got = "/a/\n 1\n 2\n 3\n 4\n 5\n 6\n 7\n 8\n 9\n 10";
  EXPECT_EQ(Difference(want, got, false),
            "@@ expected line 2, got line 2 @@\n"
            "  1\n"
            "  2\n"
            "-\\t3\n"
            "+ 3\n"
            "  4\n"
            "  5\n"
            "@@ expected line 9, got line 9 @@\n"
            "  8\n"
            "  9\n"
            "+ 10\n");
  EXPECT_EQ(Difference(want, want, false), "");
  EXPECT_EQ(Difference(R"({\rtf1\pard x\par y\par})", R"({\rtf1\pard x\par z\par})", true),
            "@@ expected line 1, got line 1 @@\n"
            " {\\rtf1\\pard x\\par\n"
            "- y\\par\n"
            "+ z\\par\n"
            " }\n");
}

}  // namespace
