#include "platform/uRegistryStore.h"

#include <sys/stat.h>

namespace vx::reg {

FileId StatFile(const QString& path) {
  FileId id;
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return id;
}

Store& TheStore() {
  static Store s;
  return s;
}

QStringList FullNames(TRootKey root, const QString& path) {
  QStringList names;
  if (!SplitPath(path, names)) return {};
  names.prepend(RootName(root));
  return names;
}

}  // namespace vx::reg
