// Writes the settings measurement of a user who has just calibrated the microphone (a valid
// calibration, the correction chosen, a value record every second) into the given base folder,
// so that the benchmark scripts can start a measurement from the program's menu.
//   calibrated_user <base folder>
#include <QCoreApplication>

#include <cstdio>

#include "../tests/support/CalibratedUser.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: calibrated_user <base folder>\n");
    return 2;
  }
  if (!vxtest::WriteCalibratedSettings(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "the settings measurement was not written\n");
    return 1;
  }
  return 0;
}
