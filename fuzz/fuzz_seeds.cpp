// Writes the seeds of the version-13 files into a folder: a measurement with blocks, values and
// messages saved by the program itself, plain and enciphered, each behind the control byte of
// fuzz_load. The older versions' seeds are files of tests/data/oldversions_writer.py of the same
// names behind the control byte 1 (v4_header: 2).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

#include "data/uDaten.h"

namespace {

bool WriteSeed(const QString& path, char control, const QByteArray& file) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(QByteArray(1, control) + file) == file.size() + 1;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  vx::TDaten d;
  d.SetORT(QStringLiteral("M\u00fcnchen"));
  d.SetVeranstaltung(QStringLiteral("Open air"));
  d.SetLEQDauer(60);
  for (int i = 0; i < 3; ++i) {
    vx::TBlockDaten7 b;
    b.id = i + 1;
    b.leq = 95.0 + i;
    b.remark.Assign(QStringLiteral("---"));
    d.AddBlock(b);
  }
  for (int i = 0; i < 5; ++i) d.AddWert(vx::TSaveIT6{i, 0, 45000.0 + i / 1440.0, 0, 120.0, 99.0, 90.0 + i});
  d.AddSms(QStringLiteral("Limit exceeded"));
  const QString plain = dir.filePath(QStringLiteral("v13.vxm.tmp"));
  const QString enciphered = dir.filePath(QStringLiteral("v13_enciphered.vxm.tmp"));
  if (!d.SaveToFile(plain, QString()) || !d.SaveToFile(enciphered, QStringLiteral("fuzz-pass"))) return 1;
  const QByteArray p = ReadAll(plain), e = ReadAll(enciphered);
  QFile::remove(plain);
  QFile::remove(enciphered);
  bool ok = WriteSeed(dir.filePath(QStringLiteral("v13")), 1, p);
  ok = ok && WriteSeed(dir.filePath(QStringLiteral("v13_header")), 2, p);
  ok = ok && WriteSeed(dir.filePath(QStringLiteral("v13_enciphered")), 1, e);
  ok = ok && WriteSeed(dir.filePath(QStringLiteral("v13_enciphered_header")), 3, e);
  // The plain file behind control bit 2: enciphered by the fuzz target before the load.
  ok = ok && WriteSeed(dir.filePath(QStringLiteral("v13_plain_to_encipher")), 4 | 1, p);
  return ok ? 0 : 1;
}
