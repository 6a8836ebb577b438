// The settings store: value types and their bytes in the file, names without regard to case,
// defaults for absent and mistyped values, empty and copied keys, strings that need escapes,
// grouped atomic writes (also under SIGKILL of a writing process) and use from several threads.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "platform/uDateTime.h"
#include "platform/uRegistry.h"
#include "support/RunSeed.h"


using namespace vx;

namespace {

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("settings.reg"));
    SetRegistryFile(path_);
  }
  void TearDown() override { SetRegistryFile(QString()); }

  QString FileText() const {
    QFile f(path_);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  void WriteFileText(const QByteArray& text) const {
    QFile f(path_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  // Forgets the in-memory tree, so that the next access reads the file as a new process would.
  void Reload() const { SetRegistryFile(path_); }

  QTemporaryDir dir_;
  QString path_;
};

}  // namespace

TEST_F(Registry, ValuesAreStoredWithTheirTypesAndBytes) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + kRegistryKey, true));
    EXPECT_TRUE(reg.WriteInteger(QStringLiteral("IpPort"), 80));
    EXPECT_TRUE(reg.WriteString(QStringLiteral("tsHost"), QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(reg.WriteFloat(QStringLiteral("RLZ"), 95.0));
    EXPECT_EQ(EncodeDate(2022, 7, 1), 44743.0);
    EXPECT_TRUE(reg.WriteDateTime(QStringLiteral("Start"), EncodeDate(2022, 7, 1)));
    EXPECT_TRUE(reg.WriteBool(QStringLiteral("Laeuft"), true));
    EXPECT_TRUE(reg.WriteInteger(QStringLiteral("Minus"), -1));
    EXPECT_TRUE(reg.WriteBinaryData(QStringLiteral("Empty"), QByteArray()));
    reg.CloseKey();
  }
  // Bytes of the doubles as Python's struct.pack('<d', x) gives them.
  const QString expected = QStringLiteral(
      "[HKEY_CURRENT_USER\\Software\\Ravo Soft\\Vexlo2026]\n"
      "\"IpPort\"=dword:00000050\n"
      "\"tsHost\"=\"127.0.0.1\"\n"
      "\"RLZ\"=hex:00,00,00,00,00,c0,57,40\n"
      "\"Start\"=hex:00,00,00,00,e0,d8,e5,40\n"
      "\"Laeuft\"=dword:00000001\n"
      "\"Minus\"=dword:ffffffff\n"
      "\"Empty\"=hex:\n");
  EXPECT_TRUE(FileText().contains(expected)) << FileText().toStdString();

  Reload();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("IpPort"), 0), 80);
  EXPECT_EQ(reg.ReadString(QStringLiteral("tsHost"), QString()), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(reg.ReadFloat(QStringLiteral("RLZ"), 0), 95.0);
  EXPECT_EQ(reg.ReadDateTime(QStringLiteral("Start"), 0), 44743.0);
  EXPECT_TRUE(reg.ReadBool(QStringLiteral("Laeuft"), false));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Minus"), 0), -1);
  EXPECT_EQ(reg.GetDataType(QStringLiteral("Empty")), TRegDataType::rdBinary);
  EXPECT_EQ(reg.GetDataSize(QStringLiteral("Empty")), 0);
  EXPECT_EQ(reg.GetDataSize(QStringLiteral("IpPort")), 4);
  EXPECT_EQ(reg.GetValueNames(), (QStringList{"IpPort", "tsHost", "RLZ", "Start", "Laeuft", "Minus", "Empty"}));
}

TEST_F(Registry, NamesMatchWithoutCaseAndKeepTheFirstSpellingAndOrder) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
  reg.WriteInteger(QStringLiteral("LEFT"), 10);
  reg.WriteInteger(QStringLiteral("IpPort"), 80);
  reg.WriteInteger(QStringLiteral("Left"), 20);  // the same value, written again
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("left"), 0), 20);
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("ipPort"), 0), 80);
  EXPECT_TRUE(reg.ValueExists(QStringLiteral("IPPORT")));
  EXPECT_EQ(reg.GetValueNames(), (QStringList{"LEFT", "IpPort"}));
  reg.CloseKey();
  // Key names too.
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("software\\RAVO SOFT\\vexlo2026")));
  EXPECT_TRUE(FileText().contains(QStringLiteral("\"LEFT\"=dword:00000014\n\"IpPort\"=dword:00000050\n")));
}

TEST_F(Registry, AbsentOrMistypedValuesLeaveTheDefault) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
  reg.WriteString(QStringLiteral("Oben"), QStringLiteral("7"));
  reg.WriteBinaryData(QStringLiteral("RLZ"), QByteArray("\x01\x02\x03\x04", 4));
  reg.WriteInteger(QStringLiteral("Name"), 5);
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Oben"), 2), 2);
  EXPECT_EQ(reg.ReadBool(QStringLiteral("Oben"), true), true);
  EXPECT_EQ(reg.ReadFloat(QStringLiteral("RLZ"), 1.0), 1.0);  // not 8 bytes
  EXPECT_EQ(reg.ReadString(QStringLiteral("Name"), QStringLiteral("x")), QStringLiteral("x"));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Missing"), 42), 42);
  EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Name")), QByteArray());
  // The strict readers raise as the framework does; an absent string reads empty.
  EXPECT_THROW(reg.ReadInteger(QStringLiteral("Oben")), ERegistryException);
  EXPECT_THROW(reg.ReadFloat(QStringLiteral("Missing")), ERegistryException);
  EXPECT_THROW(reg.ReadString(QStringLiteral("Name")), ERegistryException);
  EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), QString());
  // Without an open key nothing is read or written.
  reg.CloseKey();
  EXPECT_FALSE(reg.WriteInteger(QStringLiteral("X"), 1));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Name"), 3), 3);
  // A key opened read-only takes no writes.
  ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey));
  EXPECT_FALSE(reg.WriteInteger(QStringLiteral("X"), 1));
  EXPECT_FALSE(reg.DeleteValue(QStringLiteral("Name")));
  EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Nothing")));
}

TEST_F(Registry, StringsNeedingEscapesRoundTrip) {
  const QStringList texts = {QStringLiteral("say \"hi\""),
                             QStringLiteral("C:\\Users\\x\\"),
                             QStringLiteral("a\r\nb\nc\rd"),
                             QStringLiteral("tab\there"),
                             QString(QChar(1)) + QStringLiteral("ctl") + QChar(0x7F),
                             QStringLiteral("Äß€Š ☺ 😀"),
                             QString(QChar(0xD800)) + QStringLiteral("lone"),
                             QString(),
                             QStringLiteral("\\\"\\n literal")};
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
    for (int i = 0; i < texts.size(); ++i) reg.WriteString(QStringLiteral("s%1").arg(i), texts[i]);
    reg.WriteString(QStringLiteral("name \"with\" \\ quotes"), QStringLiteral("v"));
  }
  // One value a line, whatever the strings hold.
  const QStringList lines = FileText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(lines.filter(QStringLiteral("\"s")).size(), texts.size());
  Reload();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey));
  for (int i = 0; i < texts.size(); ++i)
    EXPECT_EQ(reg.ReadString(QStringLiteral("s%1").arg(i), QStringLiteral("?")), texts[i]) << i;
  EXPECT_EQ(reg.ReadString(QStringLiteral("NAME \"WITH\" \\ QUOTES"), QString()), QStringLiteral("v"));
}

TEST_F(Registry, ReadsAFileWrittenByHand) {
  // As another tool (or a person) might write it: CR LF line ends, capital hex digits, a header,
  // comments, an empty key, and a line the store does not understand.
  WriteFileText(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "; comment\r\n"
      "[HKEY_CURRENT_USER\\Software\\Ravo Soft\\Vexlo2023]\r\n"
      "\"ipPort\"=dword:0000FFFF\r\n"
      "\"RLZ\"=hex:00,00,00,00,00,00,F0,3F\r\n"
      "\"Bad\"=qword:1\r\n"
      "\"Host\"=\"a\\\\b\"\r\n"
      "@=\"default\"\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Ravo Soft\\Vexlo2023\\Empty]\r\n");
  Reload();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kOldRegistryKey));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("IPPORT"), 0), 65535);
  EXPECT_EQ(reg.ReadFloat(QStringLiteral("rlz"), 0), 1.0);
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("Bad")));
  EXPECT_EQ(reg.ReadString(QStringLiteral("Host"), QString()), QStringLiteral("a\\b"));
  EXPECT_EQ(reg.ReadString(QString(), QString()), QStringLiteral("default"));
  EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Empty")});
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("Empty")));  // relative to the open key
}

TEST_F(Registry, EmptyKeysExistAndKeysCopyWithTheirSubkeys) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("Software\\Ravo Soft\\Vexlo2023\\Sub\\Deeper")));
    ASSERT_TRUE(reg.OpenKey(kOldRegistryKey, false));
    reg.WriteInteger(QStringLiteral("Oben"), 5);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Sub"), false));  // relative
    EXPECT_EQ(reg.CurrentPath(), kOldRegistryKey + QStringLiteral("\\Sub"));
    reg.WriteString(QStringLiteral("Text"), QStringLiteral("t"));
    reg.CloseKey();
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("Software\\EmptyOne")));
  }
  Reload();
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\")));  // the root always exists
  EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\")));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\EmptyOne")));
  EXPECT_FALSE(reg.KeyExists(kRegistryKey));
  ASSERT_TRUE(reg.CopyKey(kOldRegistryKey, kRegistryKey));
  EXPECT_FALSE(reg.CopyKey(kOldRegistryKey, kRegistryKey));             // exists already
  EXPECT_FALSE(reg.CopyKey(kOldRegistryKey, kOldRegistryKey + "\\X"));  // inside the source
  Reload();
  for (const QString& root : {kOldRegistryKey, kRegistryKey}) {
    ASSERT_TRUE(reg.OpenKeyReadOnly(root));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Oben"), 0), 5);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Sub")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Text"), QString()), QStringLiteral("t"));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Deeper")));
    reg.CloseKey();
  }
  EXPECT_TRUE(reg.DeleteKey(kOldRegistryKey));
  EXPECT_FALSE(reg.KeyExists(kOldRegistryKey + QStringLiteral("\\Sub")));
  EXPECT_TRUE(reg.KeyExists(kRegistryKey + QStringLiteral("\\Sub\\Deeper")));
  Reload();
  EXPECT_FALSE(reg.KeyExists(kOldRegistryKey));
}

TEST_F(Registry, AGroupReachesTheDiskWhenItsLastWriterCloses) {
  TRegistry a, b;
  ASSERT_TRUE(a.OpenKey(kRegistryKey, true));
  a.WriteBool(QStringLiteral("Laeuft"), true);
  ASSERT_TRUE(b.OpenKey(kRegistryKey, true));
  b.WriteInteger(QStringLiteral("Other"), 1);
  b.CloseKey();  // a's group is still open: nothing on disk yet
  EXPECT_FALSE(FileText().contains(QStringLiteral("Laeuft")));
  a.WriteString(QStringLiteral("Messung"), QStringLiteral("file.vxm"));
  a.WriteDateTime(QStringLiteral("Start"), 44743.5);
  a.CloseKey();
  const QString text = FileText();
  EXPECT_TRUE(text.contains(QStringLiteral("Laeuft")) && text.contains(QStringLiteral("Messung")) &&
              text.contains(QStringLiteral("Start")) && text.contains(QStringLiteral("Other")));
  EXPECT_FALSE(a.LastWriteFailed());
  // A value deleted in a group is gone from the file after the group.
  ASSERT_TRUE(a.OpenKey(kRegistryKey, false));
  EXPECT_TRUE(a.DeleteValue(QStringLiteral("laeuft")));
  a.CloseKey();
  EXPECT_FALSE(FileText().contains(QStringLiteral("Laeuft")));
}

TEST_F(Registry, LinesNotUnderstoodAreKeptBesideTheFileBeforeItIsReplaced) {
  // A file written by a newer version or by hand in a form the store cannot read: what it does
  // not understand is not lost when the store writes the file anew.
  const QByteArray original =
      "[HKEY_CURRENT_USER\\Software\\Ravo Soft\\Vexlo2026]\n\"Oben\"=dword:00000002\n\"Big\"=qword:5\n";
  WriteFileText(original);
  Reload();
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Oben"), 0), 2);
    EXPECT_TRUE(reg.WriteInteger(QStringLiteral("Unten"), 3));
  }
  QFile kept(path_ + QLatin1String(kRegistryUnreadSuffix));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), original);
  EXPECT_TRUE(FileText().contains(QStringLiteral("\"Unten\"=dword:00000003")));
  // A file the store understands whole is written without a copy.
  QFile::remove(kept.fileName());
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
    EXPECT_TRUE(reg.WriteInteger(QStringLiteral("Unten"), 4));
  }
  EXPECT_FALSE(QFile::exists(kept.fileName()));
}

TEST_F(Registry, AFileReplacedByAnotherProcessIsReadAgain) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
    reg.WriteInteger(QStringLiteral("Oben"), 1);
  }
  WriteFileText("[HKEY_CURRENT_USER\\Software\\Ravo Soft\\Vexlo2026]\n\"Oben\"=dword:00000009\n\"Extra\"=\"x\"\n");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Oben"), 0), 9);
  EXPECT_TRUE(reg.ValueExists(QStringLiteral("Extra")));
}

TEST_F(Registry, OldTemporariesOfKilledWritersAreRemoved) {
  const QString stale = dir_.filePath(QStringLiteral(".settings.reg.AbC123"));
  const QString fresh = dir_.filePath(QStringLiteral(".settings.reg.XyZ789"));
  const QString other = dir_.filePath(QStringLiteral(".other.reg.AbC123"));
  for (const QString& p : {stale, fresh, other}) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[HKEY_CURRENT_USER\\Software]\n");
    f.flush();
    if (p != fresh) {
      ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
  }
  Reload();
  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists(kRegistryKey));
  EXPECT_FALSE(QFile::exists(stale));
  EXPECT_TRUE(QFile::exists(fresh));  // perhaps a write under way
  EXPECT_TRUE(QFile::exists(other));
}

TEST_F(Registry, SeveralThreadsWriteAndReadAtOnce) {
  constexpr int kThreads = 8, kRounds = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kRounds; ++i) {
        TRegistry reg;
        if (!reg.OpenKey(kRegistryKey + QStringLiteral("\\T%1").arg(t), true)) return;
        reg.WriteInteger(QStringLiteral("Count"), i + 1);
        reg.WriteString(QStringLiteral("Text"), QStringLiteral("thread %1").arg(t));
        TRegistry other;
        if (other.OpenKeyReadOnly(kRegistryKey)) other.GetKeyNames();
      }
    });
  }
  for (auto& th : threads) th.join();
  Reload();
  TRegistry reg;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey + QStringLiteral("\\T%1").arg(t)));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Count"), 0), kRounds);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Text"), QString()), QStringLiteral("thread %1").arg(t));
    reg.CloseKey();  // a path without a leading backslash is relative to an open key
  }
}

// ---------------------------------------------------------------------------------------------
// Crash safety: a child process writes groups in a loop and is killed with SIGKILL at random
// moments; the file afterwards holds one complete group, never a mixture or a torn file.

namespace {
constexpr int kCrashValues = 20;
const char* const kChildVar = "VEXLO_REGISTRY_CRASH_CHILD";

// Every value of one group carries the same generation number.
void WriteGeneration(TRegistry& reg, int gen) {
  reg.WriteInteger(QStringLiteral("Gen"), gen);
  for (int i = 0; i < kCrashValues; ++i) reg.WriteInteger(QStringLiteral("V%1").arg(i), gen);
  reg.WriteString(QStringLiteral("Big"), QString(4000, QChar(u'a' + gen % 26)));
  reg.WriteFloat(QStringLiteral("F"), gen + 0.5);
}

// The generation of the group in the file, or -1 when the file is not one whole group.
int GenerationOnDisk() {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(kRegistryKey)) return -1;
  const int gen = reg.ReadInteger(QStringLiteral("Gen"), -1);
  for (int i = 0; i < kCrashValues; ++i)
    if (reg.ReadInteger(QStringLiteral("V%1").arg(i), -2) != gen) return -1;
  if (reg.ReadString(QStringLiteral("Big"), QString()) != QString(4000, QChar(u'a' + gen % 26))) return -1;
  if (reg.ReadFloat(QStringLiteral("F"), 0) != gen + 0.5) return -1;
  return gen;
}
}  // namespace

// Runs only as the child of the test below.
TEST(RegistryCrashChild, WritesUntilKilled) {
  if (!std::getenv(kChildVar)) GTEST_SKIP() << "runs as a child process only";
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey));
  int gen = reg.ReadInteger(QStringLiteral("Gen"), 0);
  reg.CloseKey();
  for (int i = 0; i < 100000; ++i) {  // bounded: the parent kills it long before
    ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
    WriteGeneration(reg, ++gen);
    reg.CloseKey();
  }
}

TEST_F(Registry, AWriterKilledAtRandomMomentsLeavesOldOrNewContent) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
    WriteGeneration(reg, 0);
  }
  const QByteArray exe = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
  VEXLO_SEED_TRACE(seed);
  std::mt19937_64 rnd(seed);
  int last = 0;
  for (int round = 0; round < 12; ++round) {
    setenv(kChildVar, "1", 1);
    setenv("VEXLO_REGISTRY_FILE", QFile::encodeName(path_).constData(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char arg0[] = "child";
    char arg1[] = "--gtest_filter=RegistryCrashChild.WritesUntilKilled";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv(kChildVar);
    unsetenv("VEXLO_REGISTRY_FILE");
    ASSERT_EQ(rc, 0);
    // Wait (bounded) until the child has completed a group of this round, so that the kill falls
    // into its writing loop however long its start took; then kill it at a random moment.
    // A reader meanwhile sees whole groups only.
    for (int wait = 0; wait < 5000; ++wait) {
      Reload();
      const int seen = GenerationOnDisk();
      if (seen < last) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "round " << round << ": a reader saw a torn or older file";
      }
      if (seen > last) break;
      usleep(2000);
    }
    usleep(static_cast<useconds_t>(rnd() % 20000));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    Reload();
    const int gen = GenerationOnDisk();
    ASSERT_GE(gen, last) << "round " << round << ": the file is torn or older than before";
    last = gen;
  }
  EXPECT_GT(last, 12) << "the child completed too few groups";
}
