// Cost of the preset folder scan, which the regulation chooser's import runs on the main thread:
// 10 enciphered built-in files and 100 user files, each read, deciphered where it is one, parsed
// and checked; and of writing one user preset file (read, merge, atomic replacement).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/uVXCipher.h"
#include "settings/uVXPreset.h"

namespace {

QByteArray PresetText(int i) {
  QString t;
  for (int e = 1; e <= 3; ++e)
    t += QStringLiteral("[Messung %1]\r\nART=1\r\nFilter=1\r\nDauer=1800\r\nGelb=95.5\r\nRot=99,5\r\nStatus=2\r\n")
             .arg(e);
  t += QStringLiteral(
           "[Info]\r\nVorschrift=Regel %1\r\nInfoD=Vorgabe %1\r\nInfoE=Definition %1\r\nLastModDate=45000.5\r\n"
           "[Kalibrierung]\r\nNach=1\r\nAb=1\r\n[Ende]\r\nEndDirect=0\r\n[Nachkomma]\r\nStellen=1\r\n"
           "[Headroom]\r\nCheck=1\r\n[LeqK]\r\nLink=1\r\n[Leq]\r\nColorMode=1\r\n[User]\r\nPreset=1\r\n")
           .arg(i);
  return t.toUtf8();
}

void Write(const QString& fn, const QByteArray& bytes) {
  QFile f(fn);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

struct Folders {
  QTemporaryDir dir;
  QString builtIn = dir.filePath(QStringLiteral("Presets"));
  QString user = dir.filePath(QStringLiteral("VX_PRESETS"));
  Folders() {
    QDir().mkpath(builtIn);
    QDir().mkpath(user);
    for (int i = 0; i < 10; ++i)
      Write(QDir(builtIn).filePath(QStringLiteral("b%1.vxl").arg(i)), vx::EncryptPresetBytes(PresetText(i)));
    for (int i = 0; i < 100; ++i) Write(QDir(user).filePath(QStringLiteral("u%1.vup").arg(i)), PresetText(100 + i));
  }
};

void BM_ScanTenBuiltInAndHundredUserFiles(benchmark::State& state) {
  Folders f;
  vx::TVXPresetHandler h(f.builtIn, f.user);
  for (auto _ : state) benchmark::DoNotOptimize(h.ScanForData());
  state.counters["files"] = h.GetPresetCount();
}
BENCHMARK(BM_ScanTenBuiltInAndHundredUserFiles)->Unit(benchmark::kMillisecond);

void BM_SaveUserPresetFile(benchmark::State& state) {
  Folders f;
  vx::TVXPresetHandler h(f.builtIn, f.user);
  h.SetPreset(vx::kPresetUser, vx::DinPreset());
  const QString fn = QDir(f.user).filePath(QStringLiteral("u0.vup"));
  for (auto _ : state) benchmark::DoNotOptimize(h.SavePresetToFile(fn, vx::kPresetUser));
}
BENCHMARK(BM_SaveUserPresetFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
