// Test entry: every test program runs inside an application object, so that posted
// commands and timers of the program work as they do in the running program.
#include <gtest/gtest.h>
#ifdef VEXLO_WIDGET_TEST
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  ::testing::InitGoogleTest(&argc, argv);
  TestApp app(argc, argv);
  return RUN_ALL_TESTS();
}
