// The window's size and place, on large and small screens.

#include "tests/window_test_fixture.h"

namespace {

// --- The window's size and place ------------------------------------------------

// A control's place in twips, as the window was first laid out.
struct ControlPlace {
  const char* name;
  int left, top, width, height;
};

constexpr ControlPlace kFirstLayout[] = {
    {"drvDML", 120, 1680, 2295, 315},      {"optFolder", 120, 780, 1335, 255},
    {"optFile", 120, 360, 1095, 255},      {"optSubFolder", 120, 1200, 2175, 255},
    {"cmdRunReport", 6000, 360, 1215, 735}, {"cmdSave", 7920, 360, 1215, 735},
    {"lblStatus", 240, 6360, 9135, 255},   {"txtReport", 5040, 1680, 5055, 4575},
    {"filDML", 2520, 1680, 2415, 4575},    {"dirDML", 120, 2160, 2295, 4140},
    {"optAllBmps", 2520, 360, 1935, 195},  {"optMappedDefaults", 2520, 780, 2655, 195},
    {"lblVersion", 9480, 6360, 615, 255},
};

// Each control's expected rectangle is its first-layout place in pixels, adjusted by how much
// wider and taller the window is than its first size.
TEST_F(WindowTest, TheFirstLayoutIsKeptAndTheReportBoxTakesTheRoomTheWindowGains) {
  frmDML& form = LoadedForm();
  // Converts twips to pixels at the form's horizontal DPI and rounds to the nearest pixel. At 96
  // dots per inch, the first 10215 by 6705 twips become 681 by 447, the size the placement tests
  // below use.
  const auto twips = [&form](int value) { return qRound(value * form.logicalDpiX() / 1440.0); };
  // txtReport grows both ways and the two lists grow down only. lblStatus keeps its height but
  // moves down and widens, and lblVersion moves without resizing. Every other control keeps its
  // first place.
  const auto expected_place = [&](const ControlPlace& place, int wider, int taller) {
    QRect rect(twips(place.left), twips(place.top), twips(place.width), twips(place.height));
    const std::string name = place.name;
    if (name == "txtReport") rect.adjust(0, 0, wider, taller);
    if (name == "filDML" || name == "dirDML") rect.adjust(0, 0, 0, taller);
    if (name == "lblStatus") rect.adjust(0, taller, wider, taller);
    if (name == "lblVersion") rect.translate(wider, taller);
    return rect;
  };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The window opens grown from its first size, in its proportions, so that
  // the report box shows every status whole.
  const QSize first(twips(10215), twips(6705));
  // The gains are measured against the first size at this DPI, so at 96 dots per inch a window 761
  // wide gives wider 80.
  const int wider = form.width() - first.width();
  const int taller = form.height() - first.height();
  EXPECT_GE(wider, 0);
  // The window must stay within 0.01 of the first width-to-height ratio, 681/447 or about 1.52, so
  // growing across also means growing down.
  EXPECT_NEAR(static_cast<double>(form.width()) / form.height(),
              static_cast<double>(first.width()) / first.height(), 0.01);
  // Unless the screen is too small for that: then the window is as large as
  // the screen allows with room for a frame.
  auto* box = Find<ReportBox>("txtReport");
  const QRect available = form.screen()->availableGeometry();
  // The window counts as screen-limited once it comes within 50 pixels across or 80 down of the
  // available area; only then is the status-width check below waived.
  const bool screen_full = form.width() > available.width() - 50 || form.height() > available.height() - 80;
  // Each status-column message must fit whole within the report box's width, as
  // ReportBox::WidthShowingStatus measures it.
  for (std::string_view message : StatusColumnMessages()) {
    EXPECT_TRUE(screen_full ||
                box->width() >= box->WidthShowingStatus(QString::fromUtf8(message.data(), message.size())))
        << message;
  }
  // At the opening size every control must match its first place shifted by the gains, so a
  // control whose anchoring changes needs its own branch in expected_place.
  for (const ControlPlace& place : kFirstLayout) {
    EXPECT_EQ(form.findChild<QWidget*>(QString::fromLatin1(place.name))->geometry(),
              expected_place(place, wider, taller))
        << place.name;
  }

  // Adding 200 by 120 pixels by hand checks that the layout follows the window's live size, not
  // only its opening size.
  form.resize(form.width() + 200, form.height() + 120);
  for (const ControlPlace& place : kFirstLayout) {
    EXPECT_EQ(form.findChild<QWidget*>(QString::fromLatin1(place.name))->geometry(),
              expected_place(place, wider + 200, taller + 120))
        << place.name;
  }

  // Maximised, the report box reaches as far as the room allows.
  form.showMaximized();
  // Maximising can finish after showMaximized returns, so the test waits for the state.
  ASSERT_TRUE(QTest::qWaitFor([&form] { return form.isMaximized(); }));
  EXPECT_GT(form.width(), first.width() + wider);
  // Only the report box is checked when maximised, with the gains recomputed from the maximised
  // size.
  EXPECT_EQ(box->geometry(),
            expected_place(kFirstLayout[7], form.width() - first.width(), form.height() - first.height()));
}

TEST(WindowPlacementTest, TheWindowOpensCentredAndGrownInItsProportionsWhereTheScreenHasRoom) {
  // The frame is 1 pixel at the sides and bottom and 24 at the top; StartPlace fits the client
  // area plus this frame into the available area.
  const QMargins frame(1, 24, 1, 1);
  const QSize first(681, 447);  // the first size at 96 dots per inch
  // wider is the growth asked of StartPlace and placed is the client rectangle expected. On the
  // large screen, 681+80 gives 761 across and 761*447/681 gives 500 down. The frame makes 763 by
  // 525, centred at 418.5, 237.5, which the frame's left and top turn into 419, 261.
  const struct {
    const char* name;
    QRect available;
    int wider;
    QRect placed;
  } cases[] = {
      {"a large screen", QRect(0, 0, 1600, 1000), 80, QRect(419, 261, 761, 500)},
      {"a 1280x800 screen at scale 1.5", QRect(0, 0, 853, 533), 80, QRect(46, 28, 761, 500)},
      {"room across but not down: grown as far as the height allows", QRect(0, 0, 1280, 500), 80,
       QRect(278, 24, 723, 475)},
      {"smaller than the first size: that size, from the top left", QRect(0, 0, 600, 400), 80,
       QRect(1, 24, 681, 447)},
      {"nothing to grow for, on a second screen", QRect(1280, 0, 1024, 768), 0, QRect(1451, 172, 681, 447)},
  };
  // In the third case only 500 less the frame's 25 is free down, so the client is 475 high and 723
  // across keeps the proportions. With no growth on the second screen, 681 by 447 is centred
  // within 1280..2304.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StartPlace(first, c.wider, frame, c.available), c.placed);
  }
}

TEST(WindowPlacementTest, TheWindowIsMovedInOnlyWhenItDoesNotFit) {
  const QMargins frame(1, 24, 1, 1);
  // With the frame added, this client's outer rectangle spans 186..869 across and 138..610 down.
  const QRect first(187, 162, 681, 447);  // the first place and size at 96 dots per inch
  // client is where the window stands, and placed is where KeepOnScreen should put it, moved only
  // along an axis where the frame leaves the area.
  const struct {
    const char* name;
    QRect available;
    QRect client;
    QRect placed;
  } cases[] = {
      {"fits where it is", QRect(0, 0, 1280, 1024), first, first},
      {"a 1280x800 screen at scale 1.5", QRect(0, 0, 853, 533), first, QRect(171, 85, 681, 447)},
      {"a panel along the top", QRect(0, 200, 1280, 824), first, QRect(187, 224, 681, 447)},
      {"left of and above the area", QRect(0, 0, 1280, 1024), QRect(-50, -30, 681, 447), QRect(1, 24, 681, 447)},
      {"a second screen to the right", QRect(1280, 0, 1024, 768), QRect(2200, 100, 681, 447),
       QRect(1622, 100, 681, 447)},
      {"larger than the area", QRect(0, 0, 600, 400), first, QRect(1, 24, 681, 447)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On the 853 by 533 area the frame's right edge 869 passes 853, so x becomes 853-1-681 = 171
    // and y becomes 533-1-447 = 85. With the top panel, the frame top 138 lies above 200, so y
    // becomes 224. On the second screen x becomes 2304-1-681 = 1622.
    EXPECT_EQ(KeepOnScreen(c.client, frame, c.available), c.placed);
  }
}

TEST_F(WindowTest, TheWindowOpensWhollyAndCentredOnASmallScreen) {
  // The offscreen screen is 800 pixels square.
  frmDML& form = LoadedForm();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QRect available = form.screen()->availableGeometry();
  // The frame may settle after exposure, so the test waits until the whole outer rectangle lies
  // inside the available area.
  EXPECT_TRUE(QTest::qWaitFor([&] { return available.contains(form.frameGeometry()); }));
  // Centred across within 2 pixels, leaving room for rounding.
  EXPECT_LE(std::abs(form.frameGeometry().center().x() - available.center().x()), 2);
  // Shrinking to fit the screen must never take the window below its minimum width.
  EXPECT_GE(form.width(), form.minimumWidth());
}

}  // namespace
