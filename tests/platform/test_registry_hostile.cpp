// The settings store under hostile or foreign files: keys thousands of levels deep, stores with
// hundreds of thousands of values and sections, lines before the first section, a registry
// export in UTF-16LE, and lines of tens of megabytes. Every file is generated here.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <unistd.h>
#include <mutex>
#include <vector>

#include "platform/uRegistry.h"


using namespace vx;

namespace {

// Collects what the store logs while it lives.
class LogCapture {
 public:
  // Clears the shared list before the handler goes in, so Take() returns only what was logged
  // since this object was built. The list is static because qInstallMessageHandler takes a plain
  // function pointer, which carries no object.
  LogCapture() {
    std::lock_guard<std::mutex> g(Mutex());
    Lines().clear();
    previous_ = qInstallMessageHandler(&Handler);
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  // Returns a copy and leaves the list as it is, so a second call gives the earlier lines again.
  static std::vector<QString> Take() {
    std::lock_guard<std::mutex> g(Mutex());
    return Lines();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<QString>& Lines() {
    static std::vector<QString> lines;
    return lines;
  }
  // Keeps the text alone and passes nothing on to previous_, so captured messages don't reach the
  // usual output. The lock is there because Qt calls the handler on whichever thread logs.
  static void Handler(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard<std::mutex> g(Mutex());
    Lines().push_back(text);
  }
  QtMessageHandler previous_ = nullptr;
};

class HostileRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("settings.reg"));
    SetRegistryFile(path_);
  }
  // Runs before the members are destroyed, so the store is pointed away from path_ while the
  // temporary directory still exists.
  void TearDown() override { SetRegistryFile(QString()); }

  // A failed ASSERT leaves only this helper, not the calling test. The file is closed when f goes
  // out of scope, before the store reads it.
  void WriteFile(const QByteArray& bytes) const {
    QFile f(path_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  // A missing file gives the same empty array as an empty one, so comparing the result with
  // non-empty bytes also proves that the file exists.
  static QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString Unread() const { return path_ + QLatin1String(kRegistryUnreadSuffix); }
  // Forgets the in-memory tree, so that the next access reads the file as a new process would.
  void Reload() const { SetRegistryFile(path_); }
  // One write group: the store then replaces its file.
  static void WriteMarker(int value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kRegistryKey, true));
    ASSERT_TRUE(reg.WriteInteger(QStringLiteral("Marker"), value));
    reg.CloseKey();
    // Asked only after CloseKey, because closing the key ends the write group.
    ASSERT_FALSE(reg.LastWriteFailed());
  }

  QTemporaryDir dir_;
  QString path_;
};

// Joins the names without a leading backslash: Chain(3) is "k\k\k", and Chain(50000) has 50,000
// names and 49,999 separators, 99,999 characters.
QString Chain(int levels) {
  QStringList names;
  for (int i = 0; i < levels; ++i) names << QStringLiteral("k");
  return names.join(QLatin1Char('\\'));
}

// Ends in a blank line, so tests can append further sections or put lines in front of it. "Oben" =
// 2 is the value that shows the section was read.
const QByteArray kGoodSection = "[HKEY_CURRENT_USER\\Software\\Ravo Soft\\Vexlo2026]\n\"Oben\"=dword:00000002\n\n";

}  // namespace

TEST_F(HostileRegistry, KeysDeeperThanTheBoundAreRefusedAndTheDeepestAllowedOneRoundTrips) {
  struct Case {
    int levels;
    bool accepted;
  };
  // The bound itself, the first depth beyond it, and a depth far beyond it.
  for (const Case c : {Case{kMaxKeyDepth, true}, Case{kMaxKeyDepth + 1, false}, Case{50000, false}}) {
    SCOPED_TRACE(c.levels);
    const QString key = Chain(c.levels);
    {
      // The block destroys the writing object before Reload(), so the check below reads the file
      // and not the tree in memory.
      TRegistry reg;
      EXPECT_EQ(reg.CreateKey(key), c.accepted);
      EXPECT_EQ(reg.OpenKey(key, true), c.accepted);
      if (c.accepted) {
        EXPECT_TRUE(reg.WriteInteger(QStringLiteral("Leaf"), c.levels));
      }
    }
    Reload();
    TRegistry reg;
    EXPECT_EQ(reg.OpenKeyReadOnly(key), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(reg.ReadInteger(QStringLiteral("Leaf"), 0), c.levels);
    }
    reg.CloseKey();
    // A copy may not carry a subtree below the bound either.
    if (c.accepted) {
      // "k" sits on level 1 and its copy on level 2, so the whole subtree moves one level down.
      // With a bound of 5, its deepest key would land on level 6.
      EXPECT_FALSE(reg.CopyKey(QStringLiteral("k"), QStringLiteral("Software\\Deeper")));
      // Source and target are both on level 2, so the deepest key stays exactly on the bound. Two
      // of the levels are now "Software\Copy", which leaves levels - 2 names below it.
      EXPECT_TRUE(reg.CopyKey(QStringLiteral("k\\k"), QStringLiteral("Software\\Copy")));
      EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\Copy\\") + Chain(c.levels - 2)));
      EXPECT_TRUE(reg.DeleteKey(QStringLiteral("k")));
    }
  }
}

TEST_F(HostileRegistry, AFileWithAKeyFiftyThousandLevelsDeepIsKeptAsUnreadAndTheRestStays) {
  // A 100 KB file: once it overflowed the stack at every write, so every start crashed again.
  QByteArray original = kGoodSection;
  original += "[HKEY_CURRENT_USER\\" + Chain(50000).toUtf8() + "]\n\"Deep\"=dword:00000001\n";
  WriteFile(original);
  Reload();
  // Installed before WriteMarker because Reload() only forgets the tree; the file is read, and the
  // refusal logged, at the next access.
  LogCapture log;
  WriteMarker(7);
  // The copy must hold the whole file byte for byte, the readable section included.
  EXPECT_EQ(ReadFile(Unread()), original);
  bool told = false;
  for (const QString& line : LogCapture::Take()) told = told || line.contains(QStringLiteral("deeper"));
  EXPECT_TRUE(told) << "the refusal is not reported";
  Reload();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Oben"), 0), 2);
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Marker"), 0), 7);
  // The leading backslash names the key from the root, since another key is open here. Not even
  // the first level of the refused chain may remain.
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\k")));
}

TEST_F(HostileRegistry, LargeStoresReadWhole) {
  // 200,000 values in one section (about 5 MB) and 100,000 sections; values written twice keep
  // the last, sections written twice are one key. The time it takes is measured in bench/.
  constexpr int kValues = 200000, kSections = 100000;
  QByteArray text = "[HKEY_CURRENT_USER\\Software\\Ravo Soft\\Vexlo2026]\n";
  // Each value holds its own index as eight hex digits: 199999 is written as 00030d3f.
  for (int i = 0; i < kValues; ++i)
    text += "\"Value" + QByteArray::number(i) + "\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + "\n";
  // Differs from "Value0" in case and in type. The count must stay at kValues and the string must
  // win.
  text += "\"VALUE0\"=\"last\"\n";
  for (int i = 0; i < kSections; ++i)
    text += "[HKEY_CURRENT_USER\\Software\\S" + QByteArray::number(i) + "]\n\"N\"=dword:00000001\n";
  // Same key as S99999 in another case, so its "M" has to join the "N" already there.
  text += "[HKEY_CURRENT_USER\\Software\\s99999]\n\"M\"=dword:00000002\n";
  WriteFile(text);
  Reload();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey));
  EXPECT_EQ(reg.GetValueNames().size(), kValues);
  EXPECT_EQ(reg.ReadString(QStringLiteral("value0"), QString()), QStringLiteral("last"));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("value199999"), 0), 199999);
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software")));
  EXPECT_EQ(reg.GetKeyNames().size(), kSections + 1);  // the program's own key "Ravo Soft" too
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\S99999")));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("n"), 0), 1);
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("m"), 0), 2);
}

namespace {
// Writes the low byte first whatever the host's byte order: "ü" (U+00FC) becomes FC 00. Surrogate
// pairs need no special care, as a QString already holds UTF-16 units.
QByteArray Utf16Le(const QString& s) {
  QByteArray b("\xFF\xFE", 2);
  for (QChar c : s) {
    b += static_cast<char>(c.unicode() & 0xFF);
    b += static_cast<char>(c.unicode() >> 8);
  }
  return b;
}
}  // namespace

TEST_F(HostileRegistry, LinesBeforeTheFirstSectionAndExportsInUtf16) {
  // Dword 00000050 is hexadecimal, so 80. The hex value runs over a continued line; its eight
  // bytes 00 00 00 00 00 00 f0 3f are the little-endian double 1.0.
  const QString exportText = QStringLiteral(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Ravo Soft\\Vexlo2026]\r\n"
      "\"IpPort\"=dword:00000050\r\n"
      "\"tsHost\"=\"Zeit über 127.0.0.1\"\r\n"
      "\"RLZ\"=hex:00,00,00,00,\\\r\n  00,00,f0,3f\r\n\r\n");
  struct Case {
    const char* name;
    QByteArray file;
    bool understood;  // every line is understood: no copy beside the file
    int ipPort;       // what the store reads (0: absent)
    // False only for the export without its mark, where not even the section is recognised.
    bool keyRead = true;
  };
  const Case cases[] = {
      {"an export in UTF-16LE with its byte-order mark", Utf16Le(exportText), true, 80},
      {"the same export in UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + exportText.toUtf8(), true, 80},
      {"a comment and blank lines before the section", "; mine\n\n" + kGoodSection, true, 0},
      {"values before the first section", "\"IpPort\"=dword:00000050\n" + kGoodSection, false, 0},
      {"junk before the first section", "garbage\x01 here\n" + kGoodSection, false, 0},
      {"a title line that is not the first line", "; x\nREGEDIT4\n" + kGoodSection, false, 0},
      {"an export in UTF-16LE without its byte-order mark", Utf16Le(exportText).mid(2), false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the copy of the case before, which would otherwise satisfy or break the exists()
    // check below.
    QFile::remove(Unread());
    WriteFile(c.file);
    Reload();
    {
      TRegistry reg;
      ASSERT_EQ(reg.OpenKeyReadOnly(kRegistryKey), c.keyRead) << "the section is lost";
      EXPECT_EQ(reg.ReadInteger(QStringLiteral("ipport"), 0), c.ipPort);
      if (c.ipPort) {
        EXPECT_EQ(reg.ReadString(QStringLiteral("tsHost"), QString()), QStringLiteral("Zeit über 127.0.0.1"));
        EXPECT_EQ(reg.ReadFloat(QStringLiteral("RLZ"), 0), 1.0);
      }
    }
    WriteMarker(1);
    // Checked after the write, since the copy matters once the store replaces a file that it did
    // not fully understand.
    EXPECT_EQ(QFile::exists(Unread()), !c.understood);
    if (!c.understood) {
      EXPECT_EQ(ReadFile(Unread()), c.file);
    }
    Reload();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Marker"), 0), 1);
    // The rewritten file must still give the same IpPort, so replacing it loses no value that had
    // been read.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("ipport"), 0), c.ipPort);
  }
}

TEST_F(HostileRegistry, AHugeLineNotUnderstoodIsLoggedShort) {
  // 15 characters of name and type plus 16,777,216 times "x", so the log has to mention the length
  // 16777231.
  const QByteArray huge = "\"Huge\"=unknown:" + QByteArray(16 * 1024 * 1024, 'x');
  QByteArray file = kGoodSection + huge + "\n";
  for (int i = 0; i < 100; ++i) file += "junk line " + QByteArray::number(i) + "\n";
  WriteFile(file);
  Reload();
  LogCapture log;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Oben"), 0), 2);
  }
  const std::vector<QString> lines = LogCapture::Take();
  qsizetype logged = 0;
  for (const QString& l : lines) logged += l.size();
  EXPECT_LT(logged, 8000) << "the log repeats what it could not read";
  // 101 lines are not understood, so most must be summed up rather than logged one by one.
  EXPECT_LE(lines.size(), 25u);
  bool sizeTold = false, restTold = false;
  for (const QString& l : lines) {
    sizeTold = sizeTold || l.contains(QString::number(huge.size()));
    restTold = restTold || l.contains(QStringLiteral("more lines"));
  }
  EXPECT_TRUE(sizeTold) << "the length of the long line is not told";
  EXPECT_TRUE(restTold) << "the number of lines left unlogged is not told";
}

// A binary value of 16 MB (a 48 MB hex line) is read and written again in a child process whose
// address space may grow by no more than 800 MB: several times what the value and its texts
// need, well below what one string per byte would take (about 80 bytes per byte of the value).
namespace {
const char* const kHexChildVar = "VEXLO_REGISTRY_HEX_CHILD";
constexpr int kHexBytes = 16 * 1024 * 1024;

QByteArray HexPattern(int n) {
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i) b[i] = static_cast<char>((i * 131) ^ (i >> 9));
  return b;
}

// Takes the number from a line such as "VmSize:  300000 kB". It measures address space, the
// quantity RLIMIT_AS limits, and gives -1 if the file or the line is missing.
long VmSizeKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').first().toLong();
  return -1;
}
}  // namespace

TEST(RegistryHexChild, ReadsAndWritesAHugeBinaryValue) {
  const char* path = std::getenv(kHexChildVar);
  if (!path) GTEST_SKIP() << "runs as a child process only";
  const long vm = VmSizeKb();
  ASSERT_GT(vm, 0);
  rlimit lim{};
  // At 300,000 kB in use the limit is (300000 + 819200) * 1024 = 1,146,060,800 bytes. The hard
  // limit drops too and an ordinary process can't raise it again, hence a process of its own.
  lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(vm + 800 * 1024) * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lim), 0);
  SetRegistryFile(QFile::decodeName(path));
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kRegistryKey, false));
  ASSERT_EQ(reg.ReadBinaryData(QStringLiteral("Blob")), HexPattern(kHexBytes));
  // One small change makes the store write its whole file again, the huge value included.
  ASSERT_TRUE(reg.WriteInteger(QStringLiteral("Marker"), 3));
  reg.CloseKey();
  ASSERT_FALSE(reg.LastWriteFailed());
}

TEST_F(HostileRegistry, AHugeBinaryValueIsReadAndWrittenInLinearMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer reserves address space of its own";
#endif
  const QByteArray blob = HexPattern(kHexBytes);
  // Keeps only the section's header line, so "Blob" is its single value at the start.
  WriteFile(kGoodSection.left(kGoodSection.indexOf('\n') + 1) + "\"Blob\"=hex:" + blob.toHex(',') + "\n");
  // Set only around the spawn: the child inherits it through environ, while the child test still
  // skips itself in this process.
  setenv(kHexChildVar, QFile::encodeName(path_).constData(), 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  char arg0[] = "child";
  char arg1[] = "--gtest_filter=RegistryHexChild.ReadsAndWritesAHugeBinaryValue";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  unsetenv(kHexChildVar);
  // Checked after the clean-up, so a failed spawn doesn't leave the variable set. posix_spawn
  // returns its error number directly.
  ASSERT_EQ(rc, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child that skipped its test would exit with 0 as well; the Marker value 3 below proves that
  // it really wrote.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed or ran out of memory: " << status;
  Reload();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kRegistryKey));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Marker"), 0), 3);
  EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Blob")), blob);
}
