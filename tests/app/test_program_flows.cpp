// A measurement driven through the real program as a person drives it, over the program's command
// channel: started and stopped from the menu, finished through the end dialog with a password and
// the read-only option; a close request while it runs is refused; the session end (SIGTERM) saves
// it; and after a crash (SIGKILL) the next start offers the restore at the dated folder, whose
// rebuilt file holds the records of the newest backup.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "data/uDaten.h"
#include "platform/uDateTime.h"
#include "platform/uFileVersion.h"
#include "platform/uRegistry.h"
#include "support/ProgramDialogs.h"
#include "support/ProgramRun.h"
#include "support/ProgramSession.h"

namespace {

using vxtest::Do;
using vxtest::Field;
using vxtest::PrepareUser;
using vxtest::Program;
using vxtest::QuietRoom;
using vxtest::ReadCatalogue;
using vxtest::StartFromMenu;
using vxtest::StateWhen;
using vxtest::UserHome;
using vxtest::XServer;

// The answers a person gives when the program's loader asks for a file's password.
class Answers : public vx::TDatenQuestions {
 public:
  explicit Answers(QString pw) : pw_(std::move(pw)) {}
  std::optional<QString> AskPassword(const QString&) override {
    ++asked;
    return pw_;
  }
  bool ConfirmRepeatPassword(const QString&, int) override { return false; }
  void WaitBeforeRetry(int) override {}
  int asked = 0;

 private:
  QString pw_;
};

// Loads a measurement file as the program does; the value count, or -1 when it did not load.
int LoadedValues(const QString& file, const QString& password, int* asked = nullptr,
                 std::unique_ptr<vx::TDaten>* keep = nullptr) {
  auto d = std::make_unique<vx::TDaten>();
  auto a = std::make_shared<Answers>(password);
  d->SetQuestions(a);
  const bool ok = d->LoadFromFile(file, vx::kLoadAll) == vx::kLoadOk;
  if (asked) *asked = a->asked;
  const int n = ok ? d->GetWerteAnzahl() : -1;
  if (keep) *keep = std::move(d);
  return n;
}

// The catalogue text of id in English (the programs here run with LANG=C), with its line breaks
// written as the channel writes them.
QString English(const std::map<int, std::pair<QString, QString>>& cat, int id) {
  QString s = cat.at(id).second;
  return s.replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n"));
}
QString OneLine(QString s) {
  return s.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// Whether the program's input has delivered samples (records are made of them).
bool HasSamples(Program& p) {
  p.Send(QStringLiteral("state"));
  return Field(p.WaitFor(QStringLiteral("VEXLO_STATE"), 5000), QStringLiteral("samples")) == QLatin1String("yes");
}
constexpr const char* kNoInput = "the program's sound input delivered no samples: the record checks need it";

}  // namespace

// Each test has an X server and a quiet PulseAudio server of its own.
class ProgramFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(room.Ok()) << "PulseAudio did not start";
  }

  // Makes home a calibrated user whose measurements go to its folder "out"; that folder.
  static QString PrepareMeasuringUser(const UserHome& home) {
    const QString out = home.dir.filePath(QStringLiteral("out"));
    PrepareUser(home, out);
    return out;
  }

  QProcessEnvironment EnvWithSound(const UserHome& home) const { return vxtest::RoomEnv(home, x, room); }

  // Starts a program for home and waits until its window is ready.
  std::unique_ptr<Program> StartReady(const UserHome& home) const {
    auto p = std::make_unique<Program>(EnvWithSound(home));
    EXPECT_TRUE(vxtest::Ready(*p));
    return p;
  }

  XServer x;
  QuietRoom room;
};

TEST_F(ProgramFlows, MenuStartRefusedCloseStopAndEndDialogWithPasswordAndReadOnly) {
  UserHome home;
  const QString out = PrepareMeasuringUser(home);
  const auto cat = ReadCatalogue();
  auto p = StartReady(home);
  const QString file = StartFromMenu(*p);
  EXPECT_TRUE(file.startsWith(out)) << file.toStdString();

  // The close request while measuring: the catalogue's message, and the window stays.
  p->Send(QStringLiteral("close"));
  ASSERT_EQ(DialogOpens(*p), QStringLiteral("TTMessage"));
  const QString refusal = FrontDialog(*p);
  EXPECT_TRUE(refusal.contains(
      OneLine(English(cat, 78) + QStringLiteral(" | ") + English(cat, 76) + QStringLiteral("\r\n") + English(cat, 77))))
      << refusal.toStdString();
  Do(*p, QStringLiteral("click btnRight"));
  EXPECT_EQ(p->WaitFor(QStringLiteral("VEXLO_CLOSED "), 5000), QStringLiteral("0"));
  QThread::msleep(2500);
  EXPECT_EQ(Field(StateWhen(*p, true), QStringLiteral("running")), QStringLiteral("yes"));
  const bool samples = HasSamples(*p);
  if (!samples) std::printf("%s\n", kNoInput);

  // The stop from the menu asks first, then the end dialog takes a password of five characters
  // twice and the read-only option.
  p->Send(QStringLiteral("menu aStopMessung"));
  ASSERT_EQ(DialogOpens(*p), QStringLiteral("TTMessage"));
  EXPECT_TRUE(FrontDialog(*p).contains(OneLine(English(cat, 62))));
  Do(*p, QStringLiteral("click btnRight"));
  ASSERT_EQ(DialogOpens(*p), QStringLiteral("TEndOfMeasurement"));
  Do(*p, QStringLiteral("set edPW Ab3dE"));
  Do(*p, QStringLiteral("set edPW2 Ab3dE"));
  Do(*p, QStringLiteral("check pbReadOnly 1"));
  // The built-in definition wants the check after the measurement; it is skipped here.
  Do(*p, QStringLiteral("check pbNoCal 1"));
  Shot(*p, QStringLiteral("flow-end-dialog.png"));
  Do(*p, QStringLiteral("click pbDone"));
  ASSERT_EQ(DialogOpens(*p), QStringLiteral("TTMessage"));
  const QString skip = FrontDialog(*p);
  EXPECT_TRUE(skip.contains(OneLine(English(cat, 162).left(30)))) << skip.toStdString();
  Do(*p, QStringLiteral("click btnLeft"));
  const QString idle = StateWhen(*p, false);
  EXPECT_EQ(Field(idle, QStringLiteral("last")), file);
  QElapsedTimer t;
  t.start();
  while (QFileInfo(file).isWritable() && t.elapsed() < 10000) QThread::msleep(100);

  // The file has no write bits; it asks for the password: a wrong one is refused, the right one
  // opens it with its records.
  const QFile::Permissions perms = QFileInfo(file).permissions();
  EXPECT_FALSE(perms & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)) << std::hex << perms;
  int asked = 0;
  EXPECT_EQ(LoadedValues(file, QStringLiteral("Ab3dX"), &asked), -1);
  EXPECT_GE(asked, 1);
  std::unique_ptr<vx::TDaten> opened;
  EXPECT_GE(LoadedValues(file, QStringLiteral("Ab3dE"), &asked, &opened), samples ? 2 : 0);
  EXPECT_EQ(asked, 1);
  // The file carries the version of the program that wrote it.
  ASSERT_TRUE(opened);
  EXPECT_EQ(static_cast<std::uint64_t>(opened->GetVXVersion()), vx::PackFileVersion(vx::GetFileVersion()));

  p->Signal(SIGTERM);
  ASSERT_TRUE(p->Ended(15000));
  EXPECT_EQ(p->ExitCode(), 0);
}

// The close question, declined. With neither the fixed nor the automatic file name, the start asks
// for the file in the save dialog: it opens in the user's measurement folder and proposes no name;
// the chosen file is the measurement's.
TEST_F(ProgramFlows, CloseQuestionAndWithoutAFileNameTheStartAsksInTheUserFolder) {
  UserHome home;
  const QString out = PrepareMeasuringUser(home);
  home.Write([](vx::TRegistry& r) {
    r.WriteBool(QStringLiteral("FileName"), false);
    r.WriteBool(QStringLiteral("AutoFileName"), false);
  });
  auto p = StartReady(home);
  // Before that, the question before the program closes; the user goes on.
  p->Send(QStringLiteral("close"));
  ASSERT_EQ(DialogOpens(*p), QStringLiteral("TTMessage"));
  EXPECT_TRUE(FrontDialog(*p).contains(QStringLiteral("Vexlo 2026 | Really quit Vexlo?")));
  Shot(*p, QStringLiteral("flow-close-question.png"));
  Do(*p, QStringLiteral("click btnLeft"));
  EXPECT_EQ(p->WaitFor(QStringLiteral("VEXLO_CLOSED"), 5000), QStringLiteral("0"));
  for (int waited = 0; waited < 10000; waited += 200) {
    p->Send(QStringLiteral("cal"));
    if (Field(p->WaitFor(QStringLiteral("VEXLO_CAL "), 5000), QStringLiteral("start")) == QLatin1String("1")) break;
    QThread::msleep(200);
  }
  Do(*p, QStringLiteral("menu aMessungStarten"));
  QString front;
  for (int i = 0; i < 50 && !front.startsWith(QStringLiteral("QFileDialog")); ++i) {
    front = FrontDialog(*p);
    // The quiet room's level is too low for a measurement: the user measures anyway.
    if (front.startsWith(QStringLiteral("TTMessage")) && front.contains(QStringLiteral("Input level too low")))
      Do(*p, QStringLiteral("click btnLeft"));
    else
      QThread::msleep(200);
  }
  ASSERT_TRUE(front.startsWith(QStringLiteral("QFileDialog"))) << front.toStdString();
  EXPECT_EQ(Field(front, QStringLiteral("folder")).toStdString(), QDir(home.UserPath()).absolutePath().toStdString());
  EXPECT_TRUE(front.endsWith(QStringLiteral(" name="))) << "no name proposed: " << front.toStdString();
  Shot(*p, QStringLiteral("flow-start-save-dialog.png"));
  const QString chosen = QDir(out).filePath(QStringLiteral("chosen.vxm"));
  vxtest::ChooseFile(*p, chosen);
  EXPECT_EQ(Field(StateWhen(*p, true), QStringLiteral("file")), chosen);
  p->Signal(SIGTERM);
  ASSERT_TRUE(p->Ended(20000));
  EXPECT_EQ(p->ExitCode(), 0);
  EXPECT_TRUE(QFileInfo::exists(chosen));
}

TEST_F(ProgramFlows, SessionEndDuringAMeasurementSavesItWithItsRecords) {
  // The session ends while the measurement runs, or after its stop while the end dialog waits.
  bool withoutSamples = false;
  for (const bool endDialogOpen : {false, true}) {
    SCOPED_TRACE(endDialogOpen ? "end dialog open" : "measuring");
    UserHome home;
    PrepareMeasuringUser(home);
    auto p = StartReady(home);
    QElapsedTimer ran;
    ran.start();
    const QString file = StartFromMenu(*p);
    QThread::msleep(4000);
    const bool samples = HasSamples(*p);
    double seconds = ran.elapsed() / 1000.0;
    if (endDialogOpen) {
      p->Send(QStringLiteral("menu aStopMessung"));
      ASSERT_EQ(DialogOpens(*p), QStringLiteral("TTMessage"));
      seconds = ran.elapsed() / 1000.0;
      Do(*p, QStringLiteral("click btnRight"));
      ASSERT_EQ(DialogOpens(*p), QStringLiteral("TEndOfMeasurement"));
    }
    p->Signal(SIGTERM);
    if (!endDialogOpen) seconds = ran.elapsed() / 1000.0;
    ASSERT_TRUE(p->Ended(20000)) << "the program keeps running after SIGTERM";
    EXPECT_EQ(p->ExitCode(), 0);
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    if (!samples) {
      withoutSamples = true;
      continue;
    }
    // One value record per whole second of the measurement, from its start to its stop as the
    // file gives them (the stop came with the click, some time after `seconds` was taken), and
    // the one the stop closes, stamped at the stop.
    std::unique_ptr<vx::TDaten> d;
    const int n = LoadedValues(file, QString(), nullptr, &d);
    ASSERT_TRUE(d);
    const double start = d->GetStartTime() * 86400.0, stop = d->GetStopTime() * 86400.0;
    SCOPED_TRACE(testing::Message() << "measured " << stop - start << " s; " << seconds << " s after the start");
    EXPECT_GE(stop - start, seconds - 1.5);
    const auto wholeSeconds = static_cast<int>(std::floor(stop) - std::floor(start));
    EXPECT_GE(n, wholeSeconds - 1);
    EXPECT_LE(n, wholeSeconds + 1);
    for (int i = 0; i < n; ++i) {
      const double t = d->GetWert(i).TimeStamp * 86400.0;
      EXPECT_GT(t, start) << "record " << i;
      EXPECT_LE(t, stop + 0.05) << "record " << i;
    }
    // The forced end leaves an emergency copy with the same records in the user folder.
    EXPECT_EQ(LoadedValues(QDir(home.UserPath()).filePath(QStringLiteral("Notstop0.vxm")), QString()), n);
  }
  if (withoutSamples) GTEST_SKIP() << kNoInput;
}

TEST_F(ProgramFlows, AfterACrashTheNextStartRebuildsTheNewestBackup) {
  UserHome home;
  const QString out = PrepareMeasuringUser(home);
  {
    auto p = StartReady(home);
    StartFromMenu(*p);
    QThread::msleep(4500);
    const bool samples = HasSamples(*p);
    p->Signal(SIGKILL);
    ASSERT_TRUE(p->Ended(5000));
    // Without samples there are no value records, so no backup to restore.
    if (!samples) GTEST_SKIP() << kNoInput;
  }
  // The newest value backup is the longer of the two files: both hold records from 0 on.
  QByteArray newest;
  for (const char* n : {"werteBackup1.vxb", "werteBackup2.vxb"}) {
    QFile f(QDir(home.BasePath()).filePath(QLatin1String(n)));
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray b = f.readAll();
      if (b.size() > newest.size()) newest = b;
    }
  }
  const int records = static_cast<int>(newest.size() / 44);
  ASSERT_GE(records, 2);

  auto p = std::make_unique<Program>(EnvWithSound(home));
  // The previous run did not end: the audio settings come first when the program asks for them.
  // A person leaves it as it is.
  QString dialog = DialogOpens(*p, 30000);
  for (int i = 0; i < 3 && !dialog.isEmpty() && dialog != QLatin1String("TRestoreBackup"); ++i) {
    std::printf("closing the dialog before the restore: %s\n", FrontDialog(*p).toUtf8().constData());
    p->Send(QStringLiteral("key ") + dialog + QStringLiteral(" Escape"));
    dialog = DialogOpens(*p, 15000);
  }
  ASSERT_EQ(dialog, QStringLiteral("TRestoreBackup")) << p->Lines().join('\n').toStdString();
  const QString shown = FrontDialog(*p);
  const QString folder = Field(shown, QStringLiteral("folder"));
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd"));
  EXPECT_EQ(folder, QDir(home.UserPath()).filePath(QStringLiteral("Backup_%1_0001").arg(today))) << shown.toStdString();
  EXPECT_EQ(Field(shown, QStringLiteral("ok")), QStringLiteral("1")) << shown.toStdString();
  // The selected folder comes into sight in the tree once its folders are read, not only
  // selected somewhere below.
  QElapsedTimer sight;
  sight.start();
  bool inSight = false;
  while (!inSight && sight.elapsed() < 10000) {
    inSight = Field(FrontDialog(*p), QStringLiteral("insight")) == QLatin1String("1");
    if (!inSight) QThread::msleep(200);
  }
  EXPECT_TRUE(inSight);
  EXPECT_FALSE(QFileInfo::exists(QDir(home.BasePath()).filePath(QStringLiteral("werteBackup1.vxb"))));
  Shot(*p, QStringLiteral("flow-restore-dialog.png"));

  // OK asks for the file name in the save dialog; the rebuilt file is reported by message 811.
  const QString rebuilt = QDir(out).filePath(QStringLiteral("rebuilt.vxm"));
  Do(*p, QStringLiteral("click pTOk"));
  ASSERT_EQ(DialogOpens(*p), QStringLiteral("QFileDialog"));
  vxtest::ChooseFile(*p, rebuilt);
  ASSERT_EQ(DialogOpens(*p), QStringLiteral("TTMessage"));
  EXPECT_TRUE(FrontDialog(*p).contains(rebuilt));
  Do(*p, QStringLiteral("click btnRight"));
  ASSERT_TRUE(vxtest::Ready(*p));
  // The rebuilt measurement is the last one: the protocol menu shows and prints it.
  p->Send(QStringLiteral("state"));
  EXPECT_EQ(Field(p->WaitFor(QStringLiteral("VEXLO_STATE"), 5000), QStringLiteral("last")), rebuilt);

  // The rebuilt file holds the newest backup's records, record by record.
  std::unique_ptr<vx::TDaten> d;
  ASSERT_EQ(LoadedValues(rebuilt, QString(), nullptr, &d), records);
  for (int i = 0; i < records; ++i) {
    const char* r = newest.constData() + 44 * i;
    double stamp = 0;
    std::memcpy(&stamp, r + 8, 8);
    const vx::TSaveIT6 w = d->GetWert(i);
    EXPECT_EQ(w.id, qFromLittleEndian<qint32>(r)) << i;
    EXPECT_EQ(w.TimeStamp, stamp) << i;
  }
  p->Signal(SIGTERM);
  ASSERT_TRUE(p->Ended(15000));
  EXPECT_EQ(p->ExitCode(), 0);
}
