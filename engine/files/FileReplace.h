#pragma once
// The library's one way to put a file in place. libTrelmo stands on Qt and Little
// CMS alone, so it keeps this small writer of its own: the bytes go to a temporary
// file beside the target, every write, the flush, the sync and the close are
// checked, and only then is the temporary file renamed over the target. On any
// failure the temporary file is removed and the target stays as it was.

#include <QByteArray>
#include <QString>

namespace trelmo {

// Replaces the file at path with bytes. A file replaced keeps its permissions; a
// new one gets 0666 less the umask. Where path is a symbolic link (or a chain of
// them), the file the last link names is replaced beside itself and the links stay;
// a device, FIFO or folder in the target's place is refused. False on failure, with errno set to the
// system's reason and, when error is given, the reason in words with the path
// ("cannot write /x/y.icc: No space left on device").
bool replaceFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace trelmo
