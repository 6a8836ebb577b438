// A measurement whose process dies: a child process runs a measurement through the measurement
// control (fixed intervals, a limit exceeded now and then) and is killed with SIGKILL right after
// its k-th backup of the values. The next program start finds the backups pending, moves them into
// the dated folder of the day (a second crash the same day gets the next number), and the rebuild
// from that folder gives exactly the records of the newest value backup, the backed-up blocks with
// a closing block, the events of the run and the message that names the restored backup.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "common/uMainStrings.h"
#include "control_sim.h"
#include "data/uFileNames.h"
#include "data/uRestoreBackup.h"
#include "mainwindow/uRunState.h"
#include "support/TzGuard.h"

using namespace vx;
using namespace vxsim;

namespace {

constexpr std::int64_t kMay1At20 = 1777665600000LL;

qint64 ValueBytes(const QString& base) {
  qint64 n = 0;
  for (QLatin1StringView f : {kWerteBackup1, kWerteBackup2}) {
    const QFileInfo fi(FileInFolder(base, f));
    if (fi.exists()) n += fi.size();
  }
  return n;
}

// The child: a measurement at 101 dB against the limit of 99 dB(A) in fixed 60-s intervals,
// killed by the parent after its k-th full backup (announced through the pipe).
[[noreturn]] void RunChild(const QString& root, std::int64_t startMs, int k, int pipeFd) {
  ControlSim sim(root, startMs);
  sim.control.SetCurrentPreset(UserPreset(60));
  sim.SetSchedule({{0, 101.0}});
  TMeasurementOptions& o = sim.control.Options();
  o.autoStart = true;
  o.DoAutoFileName = true;
  o.sRecDir = sim.user;
  sim.control.StartMeasurement();
  int backups = 0;
  qint64 bytes = 0;
  while (sim.SecondsSinceStart() < 600) {
    sim.Step();
    const qint64 now = ValueBytes(sim.base);
    if (now != bytes) {
      bytes = now;
      if (++backups == k) {
        const char c = 'k';
        if (::write(pipeFd, &c, 1) != 1) ::_exit(3);
        for (;;) ::pause();
      }
    }
  }
  ::_exit(2);
}

// Runs a child until its k-th backup and kills it.
void CrashAfterBackup(const QString& root, std::int64_t startMs, int k) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    RunChild(root, startMs, k, fds[1]);
  }
  ::close(fds[1]);
  char c = 0;
  const ssize_t got = ::read(fds[0], &c, 1);
  ::close(fds[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_EQ(got, 1) << "the child ended before its backup";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace

TEST(MeasurementCrash, KilledAfterItsBackupIsRecoveredAtTheNextStart) {
  TzGuard tz("UTC");
  QTemporaryDir root;
  const QString registry = root.filePath(QStringLiteral("settings.reg"));
  SetRegistryFile(registry);

  struct Case {
    int k;               // killed after the k-th backup of the values
    const char* folder;  // the dated folder the next start moves the backups into
  } cases[] = {{3, "Backup_2026_05_01_0001"}, {5, "Backup_2026_05_01_0002"}};
  std::int64_t startMs = kMay1At20 + 17000;
  for (const Case& c : cases) {
    CrashAfterBackup(root.path(), startMs, c.k);
    SetRegistryFile(registry);  // what the next program run reads from disk
    EXPECT_EQ(ReadMeasurementState(-1), 1) << c.k;

    // the next program start, with auto-start: the backups move aside, no restore dialog
    ControlSim sim(root.path(), startMs + 3600 * 1000);
    sim.control.Options().autoStart = true;
    ASSERT_TRUE(IsMeasurementPending(sim.base));
    sim.control.RecoverAtStartup();
    const QString folder = QDir(sim.user).filePath(QString::fromLatin1(c.folder));
    EXPECT_EQ(sim.control.RestorePfad(), folder);
    EXPECT_TRUE(sim.restoreOffered.empty());
    EXPECT_EQ(ReadMeasurementState(-1), 0);
    EXPECT_FALSE(IsMeasurementPending(sim.base));
    for (const QString& name : AllBackupFileNames())
      EXPECT_FALSE(QFileInfo::exists(QDir(sim.base).filePath(name))) << name.toStdString();

    // the newest value backup is the one holding more records (both run from record 0)
    const std::vector<TSaveIT6> w1 = ReadValueBackup(FileInFolder(folder, kWerteBackup1));
    const std::vector<TSaveIT6> w2 = ReadValueBackup(FileInFolder(folder, kWerteBackup2));
    const std::vector<TSaveIT6>& newest = w1.size() > w2.size() ? w1 : w2;
    EXPECT_EQ(static_cast<int>(newest.size()), 2 * c.k);
    const std::vector<TBlockDaten7> b1 = ReadBlockBackup(FileInFolder(folder, kBlockBackup1));
    const std::vector<TBlockDaten7> b2 = ReadBlockBackup(FileInFolder(folder, kBlockBackup2));
    const std::vector<TBlockDaten7>& blocks = b1.size() > b2.size() ? b1 : b2;

    const TBackupFolderInfo info = ReadBackupFolder(folder);
    ASSERT_TRUE(info.okVisible) << c.k;
    const QString rebuilt = QDir(sim.user).filePath(QStringLiteral("rebuilt%1.vxm").arg(c.k));
    ASSERT_TRUE(RebuildFromBackup(info, rebuilt));
    TDaten r;
    ASSERT_EQ(r.LoadFromFile(rebuilt, kLoadAll), kLoadOk);
    ASSERT_EQ(r.GetWerteAnzahl(), static_cast<int>(newest.size()));
    for (int i = 0; i < r.GetWerteAnzahl(); ++i) EXPECT_EQ(r.GetWert(i), newest[i]) << i;
    ASSERT_EQ(r.GetNumBlocks(), static_cast<int>(blocks.size()) + 1);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      TBlockDaten7 b;
      r.GetBlock(static_cast<int>(i), b);
      EXPECT_EQ(b, blocks[i]);
    }
    TBlockDaten7 closing;
    r.GetBlock(r.GetNumBlocks() - 1, closing);
    EXPECT_EQ(closing.ende, newest.back().TimeStamp);

    // the events of the run (each block's Leq passes the limit after 38 s of its 60), then the
    // restored message
    std::vector<QString> events;
    for (int i = 0; i < r.GetSmsCount(); ++i) events.push_back(r.GetSms(i).meldung);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), GetUiText(896) + QLatin1Char(' ') + r.GetLEQLabel(GetUiLanguage()));
    EXPECT_TRUE(events.back().startsWith(GetUiText(866))) << events.back().toStdString();
    startMs += 7200 * 1000;
  }
  SetRegistryFile(QString());
}
