#pragma once
// Replacing a file in one step, for every file that must never be found half written: the
// settings store and the measurement files.
#include <QByteArray>
#include <QString>

namespace vx {

// Writes data as the new content of path: into a temporary file beside it (".<name>.XXXXXX"),
// synced, renamed over path, and the folder synced, so a reader or a crash sees the old or the
// new content, never a mixture, and the new content is on the disk when this returns true. The
// new file keeps the permission bits of the file it replaces; a new file gets the usual ones (0666
// less the umask). Missing folders are created when createFolders is set (the settings store);
// a measurement file goes only into a folder that exists. False on failure (errno tells why); the
// temporary file is removed then.
bool AtomicWriteFile(const QString& path, const QByteArray& data, bool createFolders = true);

// Removes temporary files that AtomicWriteFile left beside path when its process was killed
// before the rename. Only files older than maxAgeSeconds go, so a write of another process that
// is under way is never disturbed.
void RemoveStaleTemporaries(const QString& path, int maxAgeSeconds = 60);

}  // namespace vx
