// Faults during a show, tried on the real program: the base folder removed, made read-only or
// filled while it runs; the sound server stalled (SIGSTOP) and killed during a measurement; the
// backup folder full when a measurement starts; a settings store full of garbage; many starts at
// once. The program goes on, the user is told, and what is on disk afterwards is read back
// through the program's own loader. Folder faults use a tmpfs that the test mounts in a mount
// namespace of its own (as root); each test has its own X server and PulseAudio server, so the
// tests run in parallel.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <QTime>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/uVXTools.h"
#include "data/uDaten.h"
#include "platform/uDateTime.h"
#include "support/AudioServers.h"
#include "support/PipeSine.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Do;
using vxtest::Field;
using vxtest::FrontDialog;
using vxtest::PrepareUser;
using vxtest::Program;
using vxtest::QuietRoom;
using vxtest::StartFromMenu;
using vxtest::StateWhen;
using vxtest::UserHome;
using vxtest::XServer;

// Mounts a tmpfs of sizeKb at dir in the mounts this process sees. Empty on success, else why not.
std::string MountTmpfs(const QString& dir, int sizeKb) {
  QDir().mkpath(dir);
  const std::string opts = "size=" + std::to_string(sizeKb) + "k,mode=0755";
  if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, opts.c_str()) != 0)
    return std::string("tmpfs not mounted: ") + std::strerror(errno);
  return {};
}

// Gives this process (and the programs it starts) a mount namespace of its own with a tmpfs of
// sizeKb at dir. Empty on success, else why it is not possible here.
std::string MountPrivateTmpfs(const QString& dir, int sizeKb) {
  if (::geteuid() != 0) return "mounting a tmpfs needs root";
  if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare of the mounts refused: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("mounts cannot be made private: ") + std::strerror(errno);
  return MountTmpfs(dir, sizeKb);
}

// The tmpfs at dir made read-only (root would write through permission bits), or writable again.
bool RemountReadOnly(const QString& dir, bool readOnly = true) {
  return ::mount(nullptr, QFile::encodeName(dir).constData(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                 nullptr) == 0;
}

// Fills the file system of dir to the last byte with the file dir/filler.
void Fill(const QString& dir) {
  QFile f(QDir(dir).filePath(QStringLiteral("filler")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  const QByteArray block(64 * 1024, 'x');
  while (f.write(block) == block.size()) {
  }
  const QByteArray byte(1, 'x');
  while (f.write(byte) == 1) {
  }
}

// Loads a measurement file as the program does.
std::unique_ptr<vx::TDaten> Load(const QString& file) {
  auto d = std::make_unique<vx::TDaten>();
  if (d->LoadFromFile(file, vx::kLoadAll) != vx::kLoadOk) return nullptr;
  return d;
}

QStringList Events(const vx::TDaten& d) {
  QStringList out;
  for (int i = 0; i < d.GetSmsCount(); ++i) out << d.GetSms(i).meldung;
  return out;
}

bool HasSamples(Program& p) {
  p.Send(QStringLiteral("state"));
  return Field(p.WaitFor(QStringLiteral("VEXLO_STATE"), 5000), QStringLiteral("samples")) == QLatin1String("yes");
}

QString Dump(const Program& p) { return p.Lines().join(QLatin1Char('\n')); }

}  // namespace

class ProgramFaults : public ::testing::Test {
 protected:
  // The test's own mount namespace comes first, so that the servers and the program share it.
  void Begin(int tmpfsKb = 0) {
    if (tmpfsKb > 0) {
      const std::string why = MountPrivateTmpfs(DataHome(), tmpfsKb);
      if (!why.empty()) GTEST_SKIP() << "folder faults need a private tmpfs: " << why;
      mounted_ = true;
    }
    x = std::make_unique<XServer>();
    ASSERT_FALSE(x->Display().isEmpty()) << "Xvfb did not start";
    room = std::make_unique<QuietRoom>(QStringLiteral("vx_pipe"));
    ASSERT_TRUE(room->Ok()) << "PulseAudio did not start";
    out = home.dir.filePath(QStringLiteral("out"));
    PrepareUser(home, out, QStringLiteral("vx_pipe"));
  }
  void TearDown() override {
    // The tmpfs goes before the user's folder is removed (a read-only one would stay).
    for (const QString& dir : alsoMounted_) ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
    if (mounted_) ::umount2(QFile::encodeName(DataHome()).constData(), MNT_DETACH);
  }
  QString DataHome() const { return home.dir.filePath(QStringLiteral("XDG_DATA_HOME")); }
  QProcessEnvironment Env() const { return vxtest::RoomEnv(home, *x, *room); }
  std::unique_ptr<Program> StartReady() const {
    auto p = std::make_unique<Program>(Env());
    EXPECT_TRUE(vxtest::Ready(*p));
    return p;
  }
  // Ends the program as the session end does; the measurement is saved then.
  static void SessionEnd(Program& p) {
    p.Signal(SIGTERM);
    ASSERT_TRUE(p.Ended(30000)) << "the program keeps running after SIGTERM";
    EXPECT_EQ(p.ExitCode(), 0);
  }

  UserHome home;
  std::unique_ptr<XServer> x;
  std::unique_ptr<QuietRoom> room;
  QString out;
  bool mounted_ = false;
  QStringList alsoMounted_;  // further tmpfs mounts in the test's namespace
};

TEST_F(ProgramFaults, BaseFolderGoneReadOnlyOrFullAtTheEndIsToldOnceAndTheSettingsAreStored) {
  enum class Fault { Removed, ReadOnly, Full };
  Begin(4096);
  if (IsSkipped()) return;
  const QString base = home.BasePath();
  for (const Fault fault : {Fault::Removed, Fault::Full, Fault::ReadOnly}) {
    SCOPED_TRACE(static_cast<int>(fault));
    auto p = StartReady();
    if (fault == Fault::Removed) {
      ASSERT_TRUE(QDir(base).removeRecursively());
    }
    if (fault == Fault::Full) Fill(DataHome());
    if (fault == Fault::ReadOnly) {
      ASSERT_TRUE(RemountReadOnly(DataHome()));
    }
    // A person closes the program and confirms.
    p->Send(QStringLiteral("close"));
    ASSERT_EQ(DialogOpens(*p), QStringLiteral("TTMessage"));
    Do(*p, QStringLiteral("click btnRight"));
    // The failed save is told once, naming the file; the program then ends normally.
    ASSERT_EQ(DialogOpens(*p), QStringLiteral("TTMessage")) << Dump(*p).toStdString();
    const QString told = FrontDialog(*p);
    EXPECT_TRUE(told.contains(QStringLiteral("Unable to save the file ") + QDir(base).filePath("Default.vxm")))
        << told.toStdString() << Dump(*p).toStdString();
    p->Send(QStringLiteral("click btnRight"));
    ASSERT_TRUE(p->Ended(30000)) << Dump(*p).toStdString();
    EXPECT_EQ(p->ExitCode(), 0) << "the shut-down did not end normally";
    // The close's question and the one failure notice; the first start's settings dialog is no message.
    EXPECT_EQ(Dump(*p).count(QStringLiteral("VEXLO_MODAL_OPEN TTMessage")), 2) << Dump(*p).toStdString();
    // The settings were stored to the end: the next start is not taken for one after a crash.
    EXPECT_FALSE(home.ReadIamRunning());
    // The folder is whole again for the next case.
    if (fault == Fault::Full) QFile::remove(QDir(DataHome()).filePath(QStringLiteral("filler")));
    if (fault != Fault::ReadOnly) {
      ASSERT_TRUE(vxtest::WriteCalibratedSettings(base));
    }
  }
}

// The session ends (SIGTERM) while something waits for an answer that nobody gives: the close
// request of the user in its question, or in its notice that the default measurement file could
// not be written (the base folder became read-only); or a measurement whose file cannot be
// written, whose stop would ask for another name. The program still ends, stores its settings and
// clears its run marker, so that the next start is not taken for one after a crash. The
// calibration log, which cannot be saved either, says that its changes are lost: no later try
// comes.
TEST_F(ProgramFaults, SessionEndWhileAnAnswerIsAwaitedEndsTheProgramCleanly) {
  enum class Open { Question, Measuring, Notice };
  Begin(4096);
  if (IsSkipped()) return;
  const QString base = home.BasePath();
  vxtest::PipeSine tone(room->Fifo(), 0.5);
  ASSERT_TRUE(tone.ok());
  // The measurements go to the tmpfs as well.
  const QString folder = QDir(DataHome()).filePath(QStringLiteral("measurements"));
  QDir().mkpath(folder);
  home.Write([&](vx::TRegistry& r) { r.WriteString(QStringLiteral("Verzeichnis"), folder); });
  for (const Open open : {Open::Question, Open::Notice, Open::Measuring}) {
    SCOPED_TRACE(open == Open::Notice ? "notice open" : open == Open::Measuring ? "measuring" : "question open");
    // Each case starts with the folders writable.
    ASSERT_TRUE(RemountReadOnly(DataHome(), false));
    auto p = StartReady();
    if (open == Open::Measuring) {
      const QString file = StartFromMenu(*p);
      ASSERT_TRUE(file.startsWith(folder)) << file.toStdString();
      QThread::msleep(3000);
    }
    if (open != Open::Question) {
      ASSERT_TRUE(RemountReadOnly(DataHome()));
    }
    if (open != Open::Measuring) {
      p->Send(QStringLiteral("close"));
      ASSERT_EQ(DialogOpens(*p), QStringLiteral("TTMessage"));
    }
    if (open == Open::Notice) {
      Do(*p, QStringLiteral("click btnRight"));
      ASSERT_EQ(DialogOpens(*p), QStringLiteral("TTMessage")) << Dump(*p).toStdString();
      const QString told = FrontDialog(*p);
      ASSERT_TRUE(told.contains(QStringLiteral("Unable to save the file "))) << told.toStdString();
    }
    p->Signal(SIGTERM);
    ASSERT_TRUE(p->Ended(30000)) << "the program keeps running after SIGTERM: " << Dump(*p).toStdString();
    EXPECT_EQ(p->ExitCode(), 0) << Dump(*p).toStdString();
    // The marker is cleared last, after the settings were stored.
    EXPECT_FALSE(home.ReadIamRunning());
    const QString errors = p->ErrorOutput();
    if (open == Open::Measuring) {
      // The measurement is in the emergency copy of the user folder.
      const QString copy = QDir(home.UserPath()).filePath(QStringLiteral("Notstop0.vxm"));
      EXPECT_TRUE(Load(copy)) << copy.toStdString() << errors.toStdString();
      QFile::remove(copy);
    }
    if (open != Open::Question) {
      EXPECT_TRUE(errors.contains(QStringLiteral("The calibration log could not be saved to ") +
                                  QDir(base).filePath(QStringLiteral("CalLog.VXL")) +
                                  QStringLiteral(" when the program ended")))
          << errors.toStdString();
      EXPECT_TRUE(errors.contains(QStringLiteral("The changes since its last successful save are lost.")))
          << errors.toStdString();
      EXPECT_FALSE(errors.contains(QStringLiteral("next change"))) << errors.toStdString();
      EXPECT_FALSE(errors.contains(QStringLiteral("tries again"))) << errors.toStdString();
    }
  }
}

TEST_F(ProgramFaults, MeasurementFolderGoneOrReadOnlyWhileMeasuringIsToldAndTheMeasurementKept) {
  enum class Fault { Removed, ReadOnly };
  Begin(4096);
  if (IsSkipped()) return;
  vxtest::PipeSine tone(room->Fifo(), 0.5);
  ASSERT_TRUE(tone.ok());
  for (const Fault fault : {Fault::Removed, Fault::ReadOnly}) {
    SCOPED_TRACE(fault == Fault::Removed ? "removed" : "read-only");
    // Each case measures into a folder of its own; the read-only one is a tmpfs of its own, so
    // that the base folder stays writable.
    const QString folder = home.dir.filePath(fault == Fault::Removed ? QStringLiteral("gone") : QStringLiteral("ro"));
    if (fault == Fault::ReadOnly) {
      const std::string why = MountTmpfs(folder, 4096);
      ASSERT_TRUE(why.empty()) << why;
      alsoMounted_ << folder;
    }
    QDir().mkpath(folder);
    home.Write([&](vx::TRegistry& r) { r.WriteString(QStringLiteral("Verzeichnis"), folder); });
    auto p = StartReady();
    // One limit event: the measurement lies within one of the Leq's fixed half hours.
    vxtest::ClearOfTheHalfHour(60);
    QElapsedTimer ran;
    ran.start();
    const QString file = StartFromMenu(*p);
    ASSERT_TRUE(file.startsWith(folder)) << file.toStdString();
    QThread::msleep(6000);
    if (!HasSamples(*p)) GTEST_SKIP() << "the program's input delivered no samples";
    const double beforeFault = ran.elapsed() / 1000.0;
    if (fault == Fault::Removed) {
      ASSERT_TRUE(QDir(folder).removeRecursively());
    } else {
      ASSERT_TRUE(RemountReadOnly(folder));
    }
    QThread::msleep(3000);
    // The program still answers while it measures on.
    EXPECT_EQ(Field(StateWhen(*p, true), QStringLiteral("running")), QStringLiteral("yes"));
    // The stop: the save fails, the user is told which file, and is asked for another name.
    p->Send(QStringLiteral("menu aStopMessung"));
    ASSERT_EQ(DialogOpens(*p), QStringLiteral("TTMessage"));
    Do(*p, QStringLiteral("click btnRight"));
    QString told;
    QString elsewhere;
    for (int dialogs = 0; dialogs < 8 && elsewhere.isEmpty(); ++dialogs) {
      const QString name = DialogOpens(*p);
      ASSERT_FALSE(name.isEmpty()) << Dump(*p).toStdString();
      if (name == QLatin1String("TEndOfMeasurement")) {
        Do(*p, QStringLiteral("check pbNoCal 1"));
        Do(*p, QStringLiteral("click pbDone"));
        continue;
      }
      if (name == QLatin1String("QFileDialog")) {
        elsewhere = home.dir.filePath(QStringLiteral("elsewhere.vxm"));
        vxtest::ChooseFile(*p, elsewhere);
        break;
      }
      const QString text = FrontDialog(*p);
      if (text.contains(QStringLiteral("Unable to save the file ") + file)) told = text;
      // Messages are confirmed; the calibration check after the measurement is skipped.
      Do(*p, text.contains(QStringLiteral("calibrat"), Qt::CaseInsensitive) ? QStringLiteral("click btnLeft")
                                                                            : QStringLiteral("click btnRight"));
    }
    EXPECT_FALSE(told.isEmpty()) << Dump(*p).toStdString();
    ASSERT_FALSE(elsewhere.isEmpty()) << "no other name was asked for: " << Dump(*p).toStdString();
    const QString idle = StateWhen(*p, false);
    EXPECT_EQ(Field(idle, QStringLiteral("running")), QStringLiteral("no")) << Dump(*p).toStdString();
    // A removed folder is not made again behind the user's back.
    if (fault == Fault::Removed) {
      EXPECT_FALSE(QFileInfo::exists(file));
    }
    // The emergency copy and the file under the offered name both hold every record up to the
    // fault and the limit event the tone raised before it.
    const QString copy = QDir(home.UserPath()).filePath(QStringLiteral("Notstop0.vxm"));
    for (const QString& kept : {copy, elsewhere}) {
      SCOPED_TRACE(kept.toStdString());
      const auto d = Load(kept);
      ASSERT_TRUE(d);
      EXPECT_GE(d->GetWerteAnzahl(), static_cast<int>(beforeFault) - 2) << beforeFault;
      EXPECT_EQ(Events(*d).filter(QStringLiteral("Exceed")).size(), 1) << Events(*d).join('\n').toStdString();
    }
    SessionEnd(*p);
    QFile::remove(copy);
    QFile::remove(elsewhere);
  }
}

// After a crash the next start moves the backups from the base folder into a dated folder of the
// user folder; here the two lie on different file systems, so the move is a copy. The restore
// dialog's "Last valid data" is the time of the last value record, not the time of the copy nor
// any other time the files carry; the copies keep their originals' file times.
TEST_F(ProgramFaults, RestoreAfterAMoveAcrossFileSystemsShowsTheTimeOfTheLastRecord) {
  Begin(4096);
  if (IsSkipped()) return;
  const std::string why = MountTmpfs(home.UserPath(), 4096);
  ASSERT_TRUE(why.empty()) << why;
  alsoMounted_ << home.UserPath();
  const QString base = home.BasePath();
  vxtest::PipeSine tone(room->Fifo(), 0.5);
  ASSERT_TRUE(tone.ok());
  {
    auto p = StartReady();
    StartFromMenu(*p);
    QThread::msleep(4500);
    const bool samples = HasSamples(*p);
    p->Signal(SIGKILL);
    ASSERT_TRUE(p->Ended(5000));
    if (!samples) GTEST_SKIP() << "the program's input delivered no samples";
  }
  // The newest values backup is the longer one; its last record's time stamp.
  QByteArray newest;
  for (const char* n : {"werteBackup1.vxb", "werteBackup2.vxb"}) {
    QFile f(QDir(base).filePath(QLatin1String(n)));
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray b = f.readAll();
      if (b.size() > newest.size()) newest = b;
    }
  }
  const qsizetype records = newest.size() / 44;
  ASSERT_GE(records, 2);
  double last = 0;
  std::memcpy(&last, newest.constData() + 44 * (records - 1) + 8, 8);
  // Every backup file carries a time an hour and 7 seconds before now: no record has it.
  const QDateTime fileTime = QDateTime::currentDateTime().addSecs(-3607);
  QStringList backups;
  for (const QString& name : QDir(base).entryList({QStringLiteral("*.vxb")}, QDir::Files)) {
    QFile f(QDir(base).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.setFileTime(fileTime, QFileDevice::FileModificationTime));
    backups << name;
  }
  ASSERT_TRUE(backups.contains(QStringLiteral("werteBackup1.vxb"))) << backups.join(' ').toStdString();

  auto p = std::make_unique<Program>(Env());
  // The previous run did not end: the dialogs before the restore are left as they are.
  QString dialog = DialogOpens(*p, 30000);
  for (int i = 0; i < 3 && !dialog.isEmpty() && dialog != QLatin1String("TRestoreBackup"); ++i) {
    p->Send(QStringLiteral("key ") + dialog + QStringLiteral(" Escape"));
    dialog = DialogOpens(*p, 15000);
  }
  ASSERT_EQ(dialog, QStringLiteral("TRestoreBackup")) << Dump(*p).toStdString();
  const QString shown = FrontDialog(*p);
  const QString folder = Field(shown, QStringLiteral("folder"));
  ASSERT_TRUE(folder.startsWith(QDir(home.UserPath()).filePath(QStringLiteral("Backup_")))) << shown.toStdString();
  // Moved, not only copied: none is left in the base folder; each copy has its original's time.
  for (const QString& name : backups) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(QFileInfo::exists(QDir(base).filePath(name)));
    const QFileInfo moved(QDir(folder).filePath(name));
    ASSERT_TRUE(moved.exists());
    EXPECT_EQ(moved.lastModified().toSecsSinceEpoch(), fileTime.toSecsSinceEpoch());
  }
  // The program runs in the C locale: its short date and its long time.
  int y, mo, d, h, mi, sec, ms;
  vx::DecodeDateTime(last, y, mo, d, h, mi, sec, ms);
  const QLocale c = QLocale::c();
  const QString expected = QStringLiteral("Last valid data: ") + c.toString(QDate(y, mo, d), QLocale::ShortFormat) +
                           QLatin1Char(' ') + c.toString(QTime(h, mi, sec), vx::LongTimeFormat(c));
  EXPECT_TRUE(shown.endsWith(expected)) << shown.toStdString() << "\nexpected: " << expected.toStdString();
  p->Send(QStringLiteral("key TRestoreBackup Escape"));
  ASSERT_TRUE(vxtest::Ready(*p));
  SessionEnd(*p);
}

TEST_F(ProgramFaults, StalledSoundServerLeavesAGapEventAndNoRecordWithoutSamples) {
  Begin();
  vxtest::PipeSine tone(room->Fifo(), 0.5);
  ASSERT_TRUE(tone.ok());
  // As a microphone's sound would be, the tone of the stall is lost: a writer that sent it late,
  // all at once, would leave a seam wherever the program drops a part of that burst, which a
  // weighted peak shows above the tone's level.
  tone.LiveDevice();
  auto p = StartReady();
  // One limit event: the measurement lies within one of the Leq's fixed half hours.
  vxtest::ClearOfTheHalfHour(60);
  const QString file = StartFromMenu(*p);
  QThread::msleep(8000);
  if (!HasSamples(*p)) GTEST_SKIP() << "the program's input delivered no samples";
  const pid_t server = room->Pid();
  ASSERT_GT(server, 0);
  const vx::TDateTime stoppedAt = vx::Now();
  ASSERT_EQ(::kill(server, SIGSTOP), 0);
  QThread::msleep(5000);
  ASSERT_EQ(::kill(server, SIGCONT), 0);
  QThread::msleep(8000);
  // The gap is shown among the events on screen.
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  p->Send(QStringLiteral("shot " VEXLO_SCREENSHOT_DIR "/faults-input-gap.png"));
  EXPECT_FALSE(p->WaitFor(QStringLiteral("VEXLO_SHOT"), 5000).isNull());
  SessionEnd(*p);

  const auto d = Load(file);
  ASSERT_TRUE(d) << file.toStdString();
  // The gap is an event with its start and length.
  const QStringList events = Events(*d);
  const auto gap = std::find_if(events.begin(), events.end(),
                                [](const QString& e) { return e.startsWith(QStringLiteral("Audio gap from ")); });
  QString records;
  for (int i = 0; i < d->GetWerteAnzahl(); ++i)
    records += QStringLiteral("%1 %2 %3\n")
                   .arg(QString::number((d->GetWert(i).TimeStamp - stoppedAt) * 86400.0, 'f', 2))
                   .arg(d->GetWert(i).Peak)
                   .arg(d->GetWert(i).LeqK);
  SCOPED_TRACE("records (seconds after the stop, peak, short-term Leq):\n" + records.toStdString() + "events:\n" +
               events.join(QLatin1Char('\n')).toStdString());
  ASSERT_NE(gap, events.end()) << events.join(QLatin1Char('\n')).toStdString();
  // It starts when the server stopped; it lasts the stall less what the server still delivered
  // after it (the pipe's sound, written during the stall, arrives at once).
  const QRegularExpressionMatch parts =
      QRegularExpression(QStringLiteral("from (\\d\\d:\\d\\d:\\d\\d), ([0-9.]+) s")).match(*gap);
  const QTime start = QTime::fromString(parts.captured(1), QStringLiteral("HH:mm:ss"));
  ASSERT_TRUE(start.isValid()) << gap->toStdString();
  int h = 0, m = 0, sec = 0, ms = 0;
  vx::DecodeTime(stoppedAt, h, m, sec, ms);
  EXPECT_LE(std::abs(start.secsTo(QTime(h, m, sec))), 1) << gap->toStdString();
  const double seconds = parts.captured(2).toDouble();
  EXPECT_GT(seconds, 1.0) << gap->toStdString();
  EXPECT_LT(seconds, 5.5) << gap->toStdString();
  // No record stands for a second of the gap, and every other record reads the tone's level
  // (its peak: the short-term Leq still fills its window in the first seconds).
  const int n = d->GetWerteAnzahl();
  ASSERT_GE(n, 12);
  std::vector<double> peaks;
  for (int i = 0; i < n; ++i) peaks.push_back(d->GetWert(i).Peak);
  std::nth_element(peaks.begin(), peaks.begin() + n / 2, peaks.end());
  const double level = peaks[n / 2];
  int inGap = 0;
  const double second = 1.0 / 86400.0;
  for (int i = 1; i < n; ++i) {
    const vx::TSaveIT6 w = d->GetWert(i);
    // A record stamped later than a second after the gap's start and before its end stands for
    // seconds without samples; the first one after the gap holds its seam.
    if (w.TimeStamp > stoppedAt + 1.5 * second && w.TimeStamp < stoppedAt + (seconds - 0.5) * second) ++inGap;
    if (w.TimeStamp > stoppedAt && w.TimeStamp < stoppedAt + (seconds + 1.5) * second) continue;
    EXPECT_NEAR(w.Peak, level, 0.1) << "record " << i << " of " << n;
  }
  EXPECT_EQ(inGap, 0);
  // The limit event raised before the gap is kept, and the steady tone raises no other.
  EXPECT_EQ(events.filter(QStringLiteral("Exceed")).size(), 1) << events.join('\n').toStdString();
}

TEST_F(ProgramFaults, KilledSoundServerIsAnEventOfTheMeasurementBeforeItsStop) {
  Begin();
  vxtest::PipeSine tone(room->Fifo(), 0.5);
  ASSERT_TRUE(tone.ok());
  auto p = StartReady();
  const QString file = StartFromMenu(*p);
  QThread::msleep(4000);
  vxtest::KillServer(room->Dir());
  // The user is told that the device does not respond; the measurement has stopped.
  ASSERT_EQ(DialogOpens(*p, 20000), QStringLiteral("TTMessage")) << Dump(*p).toStdString();
  const QString told = FrontDialog(*p);
  EXPECT_TRUE(told.contains(QStringLiteral("does not respond"))) << told.toStdString();
  EXPECT_EQ(Field(StateWhen(*p, false), QStringLiteral("running")), QStringLiteral("no"));
  const auto d = Load(file);
  ASSERT_TRUE(d) << file.toStdString();
  const QStringList events = Events(*d);
  EXPECT_TRUE(events.filter(QStringLiteral("does not respond")).size() == 1) << events.join('\n').toStdString();
  // The program still answers.
  p->Send(QStringLiteral("state"));
  EXPECT_FALSE(p->WaitFor(QStringLiteral("VEXLO_STATE"), 5000).isNull());
  SessionEnd(*p);
}

TEST_F(ProgramFaults, KilledSoundServerRestartedAndChosenAgainMeasuresAgain) {
  Begin();
  auto tone = std::make_unique<vxtest::PipeSine>(room->Fifo(), 0.5);
  ASSERT_TRUE(tone->ok());
  QProcessEnvironment env = Env();
  // The audio set-up is confirmed with PulseAudio chosen, as the person who measured from it does.
  env.insert(QStringLiteral("VEXLO_AUTOTEST_AUDIO_MODE"), QStringLiteral("2"));
  Program p(env);
  ASSERT_TRUE(vxtest::Ready(p));
  StartFromMenu(p);
  const std::pair<double, double> level = vxtest::SettledLeqKAndPeak(p);
  ASSERT_GT(level.first, 100.0) << Dump(p).toStdString();

  vxtest::KillServer(room->Dir());
  tone.reset();
  QElapsedTimer killed;
  killed.start();
  ASSERT_EQ(DialogOpens(p, 20000), QStringLiteral("TTMessage")) << Dump(p).toStdString();
  const QString told = FrontDialog(p);
  EXPECT_TRUE(told.contains(QStringLiteral("AUDIO I/O NOT RUNNING!"))) << told.toStdString();
  // The desktop starts its sound server again five seconds later.
  QThread::msleep(5000);
  const std::string restart = "VX_SERVER_OWNER=" + std::to_string(::getpid()) + " bash '" + VEXLO_AUDIO_SERVER_SCRIPT +
                              "' start pulse '" + room->Dir() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(restart.c_str()), 0);
  tone = std::make_unique<vxtest::PipeSine>(room->Fifo(), 0.5);
  ASSERT_TRUE(tone->ok());
  // While the message waits, no field shows the level from before the kill.
  QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 10000 - killed.elapsed())));
  // The whole screen: the message over the main window.
  QDir().mkpath(QStringLiteral(VEXLO_SCREENSHOT_DIR));
  p.Send(QStringLiteral("screen " VEXLO_SCREENSHOT_DIR "/faults-killed-server-message.png"));
  EXPECT_FALSE(p.WaitFor(QStringLiteral("VEXLO_SCREEN"), 10000).isNull());
  const QStringList shown = vxtest::LiveFieldsShowingANumber(p);
  EXPECT_TRUE(shown.isEmpty()) << shown.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(vxtest::NoLevelReads(p));

  // "Audio Device Setup", PulseAudio confirmed with the restarted server's source: the tone is
  // measured again, through a stream the new server lists.
  p.Send(QStringLiteral("click btnRight"));
  ASSERT_FALSE(p.WaitFor(QStringLiteral("VEXLO_AUDIO_DIALOG ok"), 15000).isNull()) << Dump(p).toStdString();
  const std::pair<double, double> again = vxtest::SettledLeqKAndPeak(p);
  EXPECT_NEAR(again.first, level.first, 0.5) << Dump(p).toStdString();
  EXPECT_NEAR(again.second, level.second, 0.5);
  const std::string streams =
      "PULSE_SERVER='" + room->Server().toStdString() + "' pactl list short source-outputs 2>/dev/null | grep -q .";
  EXPECT_EQ(std::system(streams.c_str()), 0) << "the restarted server lists no stream of the program";
  // A measurement starts again.
  StartFromMenu(p);
  SessionEnd(p);
}

TEST_F(ProgramFaults, BackupFolderFullAtTheStartGetsItsStartFilesLaterAndNamesTheFailedFile) {
  Begin(4096);
  if (IsSkipped()) return;
  const QString base = home.BasePath();
  vxtest::PipeSine tone(room->Fifo(), 0.5);
  ASSERT_TRUE(tone.ok());
  auto p = StartReady();
  Fill(DataHome());
  const QString file = StartFromMenu(*p);
  QThread::msleep(4000);
  const QString strings = QDir(base).filePath(QStringLiteral("SBU1.vxb"));
  EXPECT_LE(QFileInfo(strings).size(), 0);
  // Room again: the next backups write the texts of the start.
  QFile::remove(QDir(DataHome()).filePath(QStringLiteral("filler")));
  QElapsedTimer t;
  t.start();
  while (QFileInfo(strings).size() <= 0 && t.elapsed() < 15000) QThread::msleep(200);
  EXPECT_GT(QFileInfo(strings).size(), 0) << "the texts of the start were never written";
  SessionEnd(*p);
  const auto d = Load(file);
  ASSERT_TRUE(d) << file.toStdString();
  // The failure is an event that names the file that could not be written.
  const QStringList failed = Events(*d).filter(QStringLiteral("Unable to save the file "));
  ASSERT_EQ(failed.size(), 1) << Events(*d).join('\n').toStdString();
  EXPECT_TRUE(failed[0].contains(QDir(base).filePath(QString())) && failed[0].contains(QStringLiteral("Backup")) &&
              failed[0].contains(QStringLiteral(".vxb")))
      << failed[0].toStdString();
  EXPECT_FALSE(failed[0].contains(QStringLiteral("/.vxb"))) << failed[0].toStdString();
}

TEST_F(ProgramFaults, GarbageSettingsStoreIsToldOnceWithWhereTheOldFileIs) {
  Begin();
  QFile reg(home.Reg());
  ASSERT_TRUE(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QByteArray garbage;
  for (int i = 0; i < 4000; ++i) garbage.append(static_cast<char>((i * 7919 + 13) % 251));
  reg.write(garbage);
  reg.close();
  const QString copy = home.Reg() + QStringLiteral(".unread");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Program p(Env());
    int told = 0;
    // Every question of the start is answered as it comes, until the window is ready.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
      const QString line = p.WaitFor(QStringLiteral("VEXLO_"), 30000);
      if (line.isNull() || line.startsWith(QStringLiteral("READY"))) break;
      if (!line.startsWith(QStringLiteral("MODAL_OPEN TTMessage"))) continue;
      const QString text = FrontDialog(p);
      if (text.contains(copy)) ++told;
      p.Send(QStringLiteral("click btnRight"));
    }
    EXPECT_EQ(told, run == 0 ? 1 : 0) << Dump(p).toStdString();
    SessionEnd(p);
    // The old file is kept as it was.
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
  }
}

TEST_F(ProgramFaults, ManyStartsAtOnceLeaveOneInstanceThatIsRaisedEveryTime) {
  Begin();
  const QProcessEnvironment env = Env();
  std::vector<std::unique_ptr<Program>> starts;
  for (int i = 0; i < 21; ++i) {
    starts.push_back(std::make_unique<Program>(env));
    QThread::usleep(1500 + 500 * static_cast<unsigned>(i % 20));
  }
  // All but one end at once; the one that stays answers its start-up questions.
  std::vector<Program*> running;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000) {
    running.clear();
    for (auto& s : starts)
      if (!s->Ended(0)) running.push_back(s.get());
    if (running.size() <= 1) break;
    QThread::msleep(100);
  }
  ASSERT_EQ(running.size(), 1u);
  for (auto& s : starts) {
    if (s.get() != running[0]) {
      EXPECT_EQ(s->ExitCode(), 0);
    }
  }
  Program& first = *running[0];
  ASSERT_TRUE(vxtest::Ready(first));
  QThread::msleep(500);
  first.WaitFor(QStringLiteral("VEXLO_NONE"), 200);
  EXPECT_EQ(Dump(first).count(QStringLiteral("VEXLO_RAISED")), 20) << Dump(first).toStdString();
  SessionEnd(first);
}
