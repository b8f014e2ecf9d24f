// The report box: long reports, selection, and a font that lines up.

#include "tests/window_test_fixture.h"

namespace {

// Runs of eight characters, narrow, wide, and as report lines have them,
// that take one width in a font whose columns line up.
constexpr std::array<const char*, 8> kColumnRuns = {"iiiiiiii", "WWWWWWWW", "mmmmmmmm", "........",
                                                    "00000000", "gone.bmp", "In RB.vo", " lonely_"};

// --- The report box ---------------------------------------------------------------

// A report of `lines` bitmap lines under one heading, as the report writes it.
std::string LongReport(int lines) {
  std::string rtf(kReportHeader);
  rtf += R"(\cf0/pack/\par)";
  for (int i = 0; i < lines; ++i) rtf += R"(\cf1      tex)" + std::to_string(i) + R"(.bmp\tab Missing\par)";
  return rtf + "}";
}

class ReportBoxTest : public testing::Test {
 protected:
  ReportBoxTest() : box_(3550 / 15.0, 720 / 15.0) {
    box_.resize(337, 305);
    box_.show();
  }
  ReportBox box_;
};

TEST_F(ReportBoxTest, ShowsEveryLineOfALongReport) {
  const std::string rtf = LongReport(200'000);
  box_.ShowText(ReadRtfFlat(rtf));
  EXPECT_EQ(box_.Text(), ReadRtf(rtf).PlainText());
  ASSERT_EQ(box_.LineCount(), 200'002);  // the heading, the bitmaps, the empty line after the last
  EXPECT_EQ(box_.LineText(0), "/pack/");
  EXPECT_EQ(box_.LineText(123'457), "     tex123456.bmp\tMissing");
  EXPECT_EQ(box_.ColourAt(123'457, 5).hue(), 0);  // red, readable on the box's background
  EXPECT_EQ(box_.ColourAt(123'457, 5).saturation(), 255);
  EXPECT_EQ(box_.LineText(200'001), "");

  // The keyboard reaches the end, and the view follows.
  box_.setFocus();
  QTest::keyClick(&box_, Qt::Key_End, Qt::ControlModifier);
  EXPECT_GT(box_.FirstVisibleLine(), 199'000);
  QTest::keyClick(&box_, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(box_.FirstVisibleLine(), 0);

  box_.Clear();
  EXPECT_EQ(box_.Text(), "");
  EXPECT_EQ(box_.LineCount(), 1);
}

// Lines that reach the box in pieces of every size, as a run feeds it, are
// found by number and by byte wherever the pieces ended.
TEST_F(ReportBoxTest, LinesAddedInPiecesAreFoundByNumberAndByByte) {
  std::string whole;
  for (int piece = 1; whole.size() < 4000; ++piece) {
    ShownText more;
    more.colours.assign(kReportColours.begin(), kReportColours.end());
    for (int line = 0; line < piece % 7; ++line) more.text += std::string(static_cast<size_t>(piece % 5), 'x') + "\n";
    more.text += "p" + std::to_string(piece) + "\n";
    whole += more.text;
    box_.AppendText(std::move(more));
  }
  const std::vector<std::string> lines = Lines(whole);
  ASSERT_EQ(box_.LineCount(), static_cast<int>(lines.size()) + 1);
  size_t begin = 0;
  for (int line = 0; line < box_.LineCount() - 1; ++line) {
    SCOPED_TRACE(line);
    ASSERT_EQ(box_.LineText(line).toStdString(), lines[static_cast<size_t>(line)]);
    const size_t end = begin + lines[static_cast<size_t>(line)].size();
    EXPECT_EQ(box_.LineBytes(line), std::make_pair(begin, end));
    box_.SelectBytes(end, end);
    EXPECT_EQ(box_.CursorLine(), line);
    begin = end + 1;
  }
}

TEST_F(ReportBoxTest, TextIsSelectedWithTheMouseAndTheKeyboard) {
  box_.ShowText(ReadRtfFlat(LongReport(3)));
  const QPoint on_second_name(40, 4 + QFontMetrics(box_.font()).lineSpacing() * 2 + 2);

  // A double-click takes the name under the mouse.
  QTest::mouseDClick(box_.viewport(), Qt::LeftButton, Qt::NoModifier, on_second_name);
  EXPECT_EQ(box_.SelectedText(), "tex1.bmp");

  // Shift and the arrows extend the selection from the cursor.
  QTest::keyClick(&box_, Qt::Key_Home);
  QTest::keyClick(&box_, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(box_.SelectedText(), "     tex1.bmp\tMissing\n");
  QTest::keyClick(&box_, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(box_.SelectedText(), "     tex1.bmp\tMissing\n     tex2.bmp\tMissing");

  QTest::keyClick(&box_, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(box_.SelectedText().toStdString(), box_.Text());
}

// A stretch of the text, given in bytes as a search finds it, is selected
// whole characters and all (UTF-8 before it on its line) and scrolled into
// sight; the selection reads back as the same bytes.
TEST_F(ReportBoxTest, BytesOfTheTextAreSelectedAndScrolledIntoSight) {
  ShownText shown;
  shown.colours.assign(kReportColours.begin(), kReportColours.end());
  shown.text = "/pack/\n  caf\xc3\xa9\xe2\x80\x94gone.dml\n";
  for (int i = 0; i < 1000; ++i) shown.text += "     tex" + std::to_string(i) + ".bmp\tMissing\n";
  box_.ShowText(shown);
  const struct {
    const char* name;
    std::string find;
    int line;
  } cases[] = {
      {"after two- and three-byte characters", "gone.dml", 1},
      {"far below the lines in sight", "tex900.bmp", 902},
      {"a character of two bytes", "\xc3\xa9", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t begin = shown.text.find(c.find);
    box_.SelectBytes(begin, begin + c.find.size());
    EXPECT_EQ(box_.SelectedText().toStdString(), c.find);
    EXPECT_EQ(box_.SelectedBytes(), std::make_pair(begin, begin + c.find.size()));
    EXPECT_EQ(box_.CursorLine(), c.line);
    EXPECT_GE(c.line, box_.FirstVisibleLine());
    EXPECT_LT(c.line, box_.FirstVisibleLine() + box_.viewport()->height() / QFontMetrics(box_.font()).lineSpacing());
  }
  EXPECT_EQ(box_.LineBytes(1), std::make_pair(size_t{7}, shown.text.find('\n', 7)));
}

// --- The report box's font ------------------------------------------------------

// Whether text in `font` lines up in columns as drawn: runs of narrow, wide
// and report-like characters, all of one length, take one width.
bool LinesUp(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal width = metrics.horizontalAdvance(QStringLiteral("WWWWWWWW"));
  return width > 0 && std::all_of(kColumnRuns.begin(), kColumnRuns.end(), [&](const char* run) {
           return metrics.horizontalAdvance(QString::fromLatin1(run)) == width;
         });
}

// Whether the family draws the runs' characters itself, rather than through
// a fallback face.
bool DrawsTheRuns(const QFont& font) {
  const QFontMetricsF metrics(font);
  for (const char* run : kColumnRuns) {
    for (const char* c = run; *c != '\0'; ++c) {
      if (!metrics.inFont(QLatin1Char(*c))) return false;
    }
  }
  return true;
}

// The first family of this machine, in 10 points, that lines up (or does
// not, as asked) and draws the runs itself; empty when there is none.
QString FirstFamily(bool lining_up) {
  for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
    const QFont font(family, 10);
    if (!QFontDatabase::isPrivateFamily(family) && DrawsTheRuns(font) && LinesUp(font) == lining_up) return family;
  }
  return {};
}

constexpr const char* kNoMonospace = "no font on this machine draws the report's characters all at one width";

TEST_F(WindowTest, TheReportBoxLinesUpItsColumnsIn10Points) {
  frmDML& form = LoadedForm({plane_});
  ASSERT_NE(form.ReportText(), "");
  const QFont font = Find<ReportBox>("txtReport")->font();
  EXPECT_EQ(font.pointSize(), 10);
  if (!LinesUp(font)) {
    const QString family = FirstFamily(true);
    if (family.isEmpty()) GTEST_SKIP() << kNoMonospace;
    ADD_FAILURE() << QFontInfo(font).family().toStdString() << " does not line columns up, " << family.toStdString()
                  << " would";
  }
}

TEST(MonospaceFontTest, AProportionalFirstChoiceGivesWayToAFamilyThatLinesUp) {
  const QString proportional = FirstFamily(false);
  if (proportional.isEmpty()) GTEST_SKIP() << "every font on this machine is monospace";
  const QFont chosen = MonospaceFont(QFont(proportional, 10));
  EXPECT_EQ(chosen.pointSize(), 10);
  if (!LinesUp(chosen)) {
    const QString family = FirstFamily(true);
    if (family.isEmpty()) GTEST_SKIP() << kNoMonospace;
    ADD_FAILURE() << "chose " << QFontInfo(chosen).family().toStdString() << " for " << proportional.toStdString()
                  << ", though " << family.toStdString() << " would line up";
  }
}

TEST(MonospaceFontTest, AFirstChoiceThatLinesUpIsKept) {
  const QString family = FirstFamily(true);
  if (family.isEmpty()) GTEST_SKIP() << kNoMonospace;
  const QFont first(family, 10);
  EXPECT_EQ(MonospaceFont(first), first) << family.toStdString();
}

}  // namespace
