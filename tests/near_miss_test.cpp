// Near misses: the edit distance on named cases and against a plain
// unbanded form, and the index against a scan of every name.
#include "facts/near_miss.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_check/mod_utils.h"

namespace {

// Optimal string alignment on the whole table, case folded.
int PlainDistance(std::string_view a, std::string_view b) {
  const std::string x = modUtils::AsciiLower(a);
  const std::string y = modUtils::AsciiLower(b);
  std::vector<std::vector<int>> d(x.size() + 1, std::vector<int>(y.size() + 1));
  // Row 0 and column 0: turning a prefix into the empty string costs one deletion per byte.
  for (size_t i = 0; i <= x.size(); ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= y.size(); ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= x.size(); ++i) {
    for (size_t j = 1; j <= y.size(); ++j) {
      // The three choices are deletion, insertion, or a substitution that is free when the folded
      // bytes match.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
      // A swap of two neighbours costs one edit and reaches back to d[i-2][j-2]. A swapped pair is
      // therefore never edited again, which makes this the restricted form of the distance.
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[x.size()][y.size()];
}

TEST(FoldedEditDistance, CountsAsNamed) {
  const struct {
    const char* name;
    const char* a;
    const char* b;
    int limit;
    std::optional<int> distance;
  } cases[] = {
      {"same", "wing.bmp", "wing.bmp", 2, 0},
      {"case is no edit", "WING.BMP", "wing.bmp", 0, 0},
      {"a swap of neighbours is one edit", "wing.bmp", "wign.bmp", 2, 1},
      {"an added character", "wing.bmp", "wing1.bmp", 2, 1},
      {"a changed character", "wing.bmp", "w1ng.bmp", 2, 1},
      {"a dropped character", "wing.bmp", "wng.bmp", 2, 1},
      {"two edits", "wing.bmp", "wimg1.bmp", 2, 2},
      {"beyond the limit", "wing.bmp", "wimg12.bmp", 2, std::nullopt},
      {"lengths too far apart", "a.bmp", "abcd.bmp", 2, std::nullopt},
      {"empty and two", "", "ab", 2, 2},
      // Each swapped pair may not be edited again: "ca" to "abc" takes 3.
      {"a swapped pair is not edited again", "ca", "abc", 4, 3},
      {"a limit of 0 rejects one edit", "wing.bmp", "wign.bmp", 0, std::nullopt},
      {"bytes above ASCII are compared as they are", "caf\xC3\xA9", "CAF\xC3\x89", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is the count when it is within the limit and nullopt otherwise. In the last case
    // only 0xA9 against 0x89 differs, because folding touches ASCII letters alone.
    EXPECT_EQ(FoldedEditDistance(c.a, c.b, c.limit), c.distance);
  }
}

std::string RandomName(std::mt19937& random, size_t max_length) {
  static constexpr char kLetters[] = "abAB.1-";
  std::uniform_int_distribution<size_t> length(0, max_length);
  // sizeof counts the terminating zero, so the last index is sizeof − 2 and the zero is never
  // drawn. The mixed-case letters exercise the folding.
  std::uniform_int_distribution<size_t> letter(0, sizeof(kLetters) - 2);
  std::string name(length(random), ' ');
  for (char& c : name) c = kLetters[letter(random)];
  return name;
}

TEST(FoldedEditDistance, AgreesWithThePlainTableWithinEveryLimit) {
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    const std::string a = RandomName(random, 9);
    const std::string b = RandomName(random, 9);
    const int plain = PlainDistance(a, b);
    // For every limit from 0 to kMaxNearMissEdits, the banded result must equal the plain distance
    // when that is within the limit, and nullopt otherwise.
    for (int limit = 0; limit <= kMaxNearMissEdits; ++limit) {
      const auto banded = FoldedEditDistance(a, b, limit);
      ASSERT_EQ(banded, plain <= limit ? std::optional<int>(plain) : std::nullopt)
          << "'" << a << "' '" << b << "' limit " << limit;
    }
  }
}

TEST(FoldedPattern, AgreesWithThePlainTable) {
  std::mt19937 random(13);
  for (int round = 0; round < 20000; ++round) {
    // Names up to the 64 bytes a word holds, and past them.
    const std::string a = RandomName(random, round % 10 == 0 ? 70 : 9);
    // On every third round b is a's first half plus up to three random letters, so close pairs
    // come often. Two independent random names are seldom within the limit.
    const std::string b = round % 3 == 0 ? a.substr(0, a.size() / 2) + RandomName(random, 3) : RandomName(random, 9);
    const int plain = PlainDistance(a, b);
    // The pattern is built once from a and then measured against b at each limit.
    const FoldedPattern pattern(a);
    for (int limit = 0; limit <= kMaxNearMissEdits; ++limit) {
      ASSERT_EQ(pattern.DistanceTo(b, limit), plain <= limit ? std::optional<int>(plain) : std::nullopt)
          << "'" << a << "' '" << b << "' limit " << limit;
    }
  }
}

// A name changed by up to three random edits.
std::string Mutated(std::string name, std::mt19937& random) {
  std::uniform_int_distribution<int> edits(0, 3);
  std::uniform_int_distribution<int> kind(0, 3);
  for (int e = edits(random); e > 0; --e) {
    // An insertion may land after the last byte. Erasing, replacing or swapping at an out-of-range
    // position does nothing, so a name may get fewer edits than were drawn.
    const size_t at = name.empty() ? 0 : random() % (name.size() + 1);
    switch (kind(random)) {
      case 0: name.insert(at, 1, "xyA"[random() % 3]); break;
      case 1: if (at < name.size()) name.erase(at, 1); break;
      case 2: if (at < name.size()) name[at] = "xyB"[random() % 3]; break;
      default: if (at + 1 < name.size()) std::swap(name[at], name[at + 1]); break;
    }
  }
  return name;
}

TEST(NearMissIndex, FindsWhatAScanOfEveryNameFinds) {
  std::mt19937 random(11);
  std::vector<std::string> names;
  // Short names, names longer than the indexed prefix, names sharing long
  // prefixes, a name twice, and the empty name.
  for (int i = 0; i < 1500; ++i) names.push_back(RandomName(random, 6));
  for (int i = 0; i < 1500; ++i) names.push_back("tex" + RandomName(random, 12) + ".bmp");
  names.push_back("twice.bmp");
  names.push_back("twice.bmp");
  names.push_back("");
  // The index views its names in their texts: here one text for both
  // sources.
  std::string text;
  std::vector<size_t> starts;
  for (const std::string& name : names) {
    starts.push_back(text.size());
    text += name;
  }
  NearMissIndex index;
  // Both sources register the same text, because each name added below is a view into it.
  index.AddText(text, 0);
  index.AddText(text, 1);
  for (size_t i = 0; i < names.size(); ++i) {
    // Sources alternate by index. twice.bmp sits at indices 3000 and 3001, so its two copies get
    // sources 0 and 1.
    ASSERT_TRUE(index.Add(std::string_view(text).substr(starts[i], names[i].size()), static_cast<uint8_t>(i % 2)));
  }
  // Build comes after every Add and before any Find.
  index.Build();

  for (int round = 0; round < 1500; ++round) {
    const std::string query = Mutated(names[random() % names.size()], random);
    for (const int max_edits : {0, 1, 2}) {
      std::vector<std::pair<int, std::string>> want;
      for (const std::string& name : names) {
        if (const auto d = FoldedEditDistance(query, name, max_edits)) want.emplace_back(*d, name);
      }
      // Sorting by edits and then by name gives the order Find must return, with duplicates
      // included.
      std::sort(want.begin(), want.end());
      std::vector<std::pair<int, std::string>> got;
      // Find must return every name within max_edits. Each match's name is copied out into a
      // string here.
      for (const auto& match : index.Find(query, max_edits)) got.emplace_back(match.edits, std::string(match.name));
      ASSERT_EQ(got, want) << "query '" << query << "' within " << max_edits;
      // The closest few alone, as leads ask for them: as many as there
      // are, each a true match, and none closer left out.
      for (const size_t most : {size_t{1}, size_t{3}}) {
        const auto few = index.Find(query, max_edits, most);
        ASSERT_EQ(few.size(), std::min(want.size(), most)) << "query '" << query << "' within " << max_edits;
        for (size_t i = 0; i < few.size(); ++i) {
          // Only edit counts are compared, since names tied on edits may come back in any choice
          // among the few.
          EXPECT_EQ(few[i].edits, want[i].first) << "query '" << query << "', match " << i;
          // Each name returned must really lie at the reported distance.
          EXPECT_EQ(FoldedEditDistance(query, few[i].name, max_edits), few[i].edits);
        }
      }
    }
  }
  const auto twice = index.Find("TWICE.BMP", 0);
  ASSERT_EQ(twice.size(), 2u);
  // Case is folded, so TWICE.BMP finds both copies at 0 edits, and they differ by source.
  EXPECT_NE(twice[0].source, twice[1].source);
}

// Enough names to be sorted a byte at a time before the few are sorted
// seven bytes at a time: the same answers as a scan.
TEST(NearMissIndex, LargeIndexFindsWhatAScanFinds) {
  std::mt19937 random(12);
  std::string text;
  std::vector<std::pair<size_t, size_t>> spans;
  const auto add = [&](const std::string& name) {
    spans.emplace_back(text.size(), name.size());
    text += name;
  };
  const auto word = [&random](size_t length) {
    std::string name;
    // The string has 36 characters, so the modulus draws from all of it.
    for (size_t i = 0; i < length; ++i) name += "abcdefghijklmnopqrstuvwxyzABC0123456"[random() % 36];
    return name;
  };
  for (int i = 0; i < 150000; ++i) add(word(5 + random() % 5));
  // Half the names share the 13-byte prefix shared_start_, so many names tie on their early bytes.
  for (int i = 0; i < 150000; ++i) add("shared_start_" + word(4) + ".bmp");
  NearMissIndex index;
  index.AddText(text, 0);
  for (const auto& [start, size] : spans) ASSERT_TRUE(index.Add(std::string_view(text).substr(start, size), 0));
  index.Build();
  for (int round = 0; round < 8; ++round) {
    const auto [start, size] = spans[random() % spans.size()];
    const std::string query = Mutated(text.substr(start, size), random);
    // FoldedPattern, checked against the plain table above, serves as the reference scan over all
    // 300,000 names.
    const FoldedPattern pattern(query);
    std::vector<std::pair<int, std::string>> want;
    for (const auto& [s, n] : spans) {
      if (const auto d = pattern.DistanceTo(std::string_view(text).substr(s, n), 2)) {
        want.emplace_back(*d, text.substr(s, n));
      }
    }
    std::sort(want.begin(), want.end());
    std::vector<std::pair<int, std::string>> got;
    for (const auto& match : index.Find(query, 2)) got.emplace_back(match.edits, std::string(match.name));
    ASSERT_EQ(got, want) << "query '" << query << "'";
  }
}

}  // namespace
