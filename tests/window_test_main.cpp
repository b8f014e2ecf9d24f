// The main of the window's tests, which makes the QApplication they need.

#include <gtest/gtest.h>

#include <QApplication>

// Test discovery lists the tests without a display; only a run makes the
// application, offscreen unless told otherwise.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
