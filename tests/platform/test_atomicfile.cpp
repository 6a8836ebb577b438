// The atomic file writer shared by the settings store and the measurement files: content,
// permission bits of a replaced and of a new file, folders created, no temporary left behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/uAtomicFile.h"

using namespace vx;

namespace {
mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
}  // namespace

TEST(AtomicFile, ReplacesContentKeepsPermissionsAndLeavesNoTemporary) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const mode_t mask = ::umask(022);  // the test's own umask, restored below
  struct Case {
    const char* name;
    mode_t before;  // 0: no file yet
    mode_t after;
  };
  for (const Case& c : {Case{"new file", 0, 0644}, Case{"private file", 0600, 0600}, Case{"shared file", 0664, 0664}}) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QStringLiteral("sub/%1/file.bin").arg(QString::fromLatin1(c.name)));
    if (c.before) {
      ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("old content that is longer");
      f.close();
      ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.before), 0);
    }
    const QByteArray data("new\0bytes", 9);
    ASSERT_TRUE(AtomicWriteFile(path, data));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), data);
    EXPECT_EQ(ModeOf(path), c.after);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "a temporary file is left behind";
  }
  ::umask(mask);
}
