// Test entry: every test program runs inside an application object, so that posted
// commands and timers of the program work as they do in the running program. The user's
// configuration, data and cache folders point into a temporary folder of the test program, so
// that no test reads or writes the settings or files of whoever runs it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#ifdef VEXLO_WIDGET_TEST
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // Widget tests draw offscreen, also when the build lists their cases without the test
  // environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (home.isValid()) {
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      const QByteArray dir = QFile::encodeName(home.filePath(QString::fromLatin1(var)));
      setenv(var, dir.constData(), 1);
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  TestApp app(argc, argv);
  return RUN_ALL_TESTS();
}
