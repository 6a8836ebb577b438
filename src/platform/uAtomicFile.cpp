#include "platform/uAtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vx {
namespace {

// The permission bits of the file at path, or those a new file gets. The process's umask is read
// from /proc (setting it to read it would race with other threads that create files).
mode_t ModeFor(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = 022;
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      bool ok = false;
      const uint m = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&ok, 8) : 0;
      if (ok) mask = static_cast<mode_t>(m);
    }
  }
  return 0666 & ~mask;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

bool AtomicWriteFile(const QString& path, const QByteArray& data, bool createFolders) {
  const QFileInfo fi(path);
  const QString dir = fi.absolutePath();
  if (createFolders ? !QDir().mkpath(dir) : !QFileInfo(dir).isDir()) return false;
  QByteArray tmpl = QFile::encodeName(dir + QLatin1String("/.") + fi.fileName() + QLatin1String(".XXXXXX"));
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, ModeFor(QFile::encodeName(fi.absoluteFilePath()))) == 0;
  ok = ok && WriteAll(fd, data.constData(), static_cast<std::size_t>(data.size())) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmpl.constData(), QFile::encodeName(fi.absoluteFilePath()).constData()) == 0;
  if (!ok) {
    ::unlink(tmpl.constData());
    return false;
  }
  const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

void RemoveStaleTemporaries(const QString& path, int maxAgeSeconds) {
  const QFileInfo fi(path);
  QDir dir(fi.absolutePath());
  const QStringList names =
      dir.entryList({QLatin1Char('.') + fi.fileName() + QLatin1String(".??????")}, QDir::Files | QDir::Hidden);
  const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-maxAgeSeconds);
  for (const QString& n : names)
    if (QFileInfo(dir.filePath(n)).lastModified().toUTC() < limit) dir.remove(n);
}

}  // namespace vx
