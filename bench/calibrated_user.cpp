// Writes the settings measurement of a user who has just calibrated the microphone (a valid
// calibration, the correction chosen, a value record every second) into the given base folder,
// so that the benchmark scripts can start a measurement from the program's menu.
//   calibrated_user <base folder>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#include "data/uDaten.h"
#include "platform/uDateTime.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: calibrated_user <base folder>\n");
    return 2;
  }
  const QString base = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(base);
  vx::TDaten settings;
  settings.SetCalVal(140.0);
  settings.SetCalTime(vx::Now());
  settings.SetKorrArt(0);
  settings.SetDrawInterval(1);
  if (!settings.SaveToFile(QDir(base).filePath(QStringLiteral("Default.vxm")), QString())) {
    std::fprintf(stderr, "the settings measurement was not written\n");
    return 1;
  }
  return 0;
}
