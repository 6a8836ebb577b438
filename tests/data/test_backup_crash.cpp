// A recording whose process is killed while it writes its backups: a child process appends value
// and block records and writes the backups in a loop; the test kills it (SIGKILL) at a random
// moment and rebuilds the measurement from the folder it left. Every record up to the last backup
// that the child saw complete must come back, unchanged and in order.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <random>

#include "data/uDaten.h"
#include "data/uRestoreBackup.h"
#include "platform/uDateTime.h"
#include "support/RunSeed.h"

using namespace vx;

namespace {

const TDateTime kStart = EncodeDateTime(2026, 7, 4, 19, 30, 0, 0);
constexpr int kMaxRecords = 20000;  // the child ends by itself after this many records
constexpr int kValuesPerBlock = 10;

TSaveIT6 Value(int i) {
  TSaveIT6 w;
  w.id = i;
  w.valDif = 1;
  w.TimeStamp = kStart + (i + 1) * kOneSecond;
  w.clipCount = i % 7;
  w.Peak = 100.0 + (i % 31) * 0.7;
  w.LeqK = 85.0 + (i % 23) * 0.3;
  w.leq = 90.0 + (i % 19) * 0.2;
  return w;
}

TBlockDaten7 Block(int k) {
  TBlockDaten7 b;
  b.id = k;
  b.leq = 90.0 + k * 0.01;
  b.start = kStart + k * kValuesPerBlock * kOneSecond;
  b.ende = kStart + (k + 1) * kValuesPerBlock * kOneSecond;
  b.next = b.ende;
  return b;
}

void WriteAll(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = ::write(fd, c, n);
    if (w <= 0) _exit(3);
    c += w;
    n -= static_cast<size_t>(w);
  }
}

// The writer: what the main window does during a measurement, as fast as it can. After each
// backup that completed with values it reports the number of value records it held.
[[noreturn]] void Writer(const QString& folder, int reportFd, unsigned seed) {
  std::mt19937 rnd(seed);
  TDaten d;
  d.SetStartTime(kStart);
  d.SetDrawInterval(1);
  d.SetLEQDauer(kValuesPerBlock);
  d.StartMessung(folder);
  for (int i = 0; i < kMaxRecords; ++i) {
    d.AddWert(Value(i));
    if (i % kValuesPerBlock == kValuesPerBlock - 1) d.AddBlock(Block(i / kValuesPerBlock));
    const bool saveBlock = rnd() % 3 != 0;
    if (d.SecSave(saveBlock) && saveBlock) {
      const std::int32_t n = d.GetWerteAnzahl();
      WriteAll(reportFd, &n, sizeof n);
    }
  }
  _exit(0);
}

}  // namespace

TEST(BackupCrash, KilledWriterLeavesEveryRecordOfTheLastCompletedBackup) {
  VEXLO_SEED_TRACE(seed0);
  std::mt19937 rnd(static_cast<std::mt19937::result_type>(seed0 ^ (seed0 >> 32)));
  int killedMidway = 0;
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE(run);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString folder = tmp.path();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const unsigned seed = rnd();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      Writer(folder, fds[1], seed);
    }
    ::close(fds[1]);

    // wait until the first backup is complete, let the writer run a random while, kill it
    std::int32_t last = 0;
    ASSERT_EQ(::read(fds[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
    ::usleep(static_cast<useconds_t>(rnd() % 40000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) ++killedMidway;
    std::int32_t n = 0;
    while (::read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) last = n;
    ::close(fds[0]);

    const TBackupFolderInfo info = ReadBackupFolder(folder);
    ASSERT_TRUE(info.okVisible);
    const QString target = tmp.filePath(QStringLiteral("restored.vxm"));
    ASSERT_TRUE(RebuildFromBackup(info, target));
    TDaten restored;
    ASSERT_EQ(restored.LoadFromFile(target, kLoadAll), kLoadOk);

    const int count = restored.GetWerteAnzahl();
    EXPECT_GE(count, last);
    EXPECT_LE(count, kMaxRecords);
    for (int i = 0; i < count; ++i) {
      if (!(restored.GetWert(i) == Value(i))) {
        ADD_FAILURE() << "value record " << i << " differs";
        break;
      }
    }
    const int blocks = restored.GetNumBlocks();
    ASSERT_GE(blocks, 1);
    for (int k = 0; k + 1 < blocks; ++k) {
      TBlockDaten7 b;
      ASSERT_TRUE(restored.GetBlock(k, b));
      if (!(b == Block(k))) {
        ADD_FAILURE() << "block " << k << " differs";
        break;
      }
    }
    TBlockDaten7 closing;
    ASSERT_TRUE(restored.GetBlock(blocks - 1, closing));
    EXPECT_EQ(closing.id, blocks - 1);
    EXPECT_LE(closing.start, closing.ende);
  }
  RecordProperty("killed_midway", killedMidway);
}
