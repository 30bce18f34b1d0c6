/*
 * Opens a path for reading only when it is a regular file, and otherwise gives a translated
 * reason. refusal() checks the path with stat. open() then opens without blocking and checks the
 * handle itself with fstat, since the path may have changed in between. It restores blocking mode
 * and hands the handle to the QFile, which then owns it.
 */
#include "files/InputFile.h"

#include "files/FileWriter.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Model {

QString InputFile::refusal(QString const& path)
{
    struct stat status {};
    // A path that cannot be stat'ed is not refused here: the open() that follows reports the
    // system's own reason.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return QString();
    return notRegularReason();
}

bool InputFile::open(QFile& file, QIODevice::OpenMode mode, QString* reason)
{
    QString const refused = refusal(file.fileName());
    if (!refused.isEmpty()) {
        *reason = refused;
        return false;
    }
    // Without blocking: the path may have been replaced by a FIFO since.
    int const handle = ::open(QFile::encodeName(file.fileName()).constData(),
                              O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) {
        *reason = FileWriter::systemReason(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(handle);
        *reason = notRegularReason();
        return false;
    }
    int const flags = ::fcntl(handle, F_GETFL);
    // O_NONBLOCK was needed only for the open itself, so it is cleared once the handle is known to
    // be a regular file.
    if (flags == -1 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        int const error = errno;
        ::close(handle);
        *reason = FileWriter::systemReason(error);
        return false;
    }
    // The file is always opened read-only, and only the Text flag is taken from mode. If the QFile
    // refuses the handle, the handle is closed here.
    if (!file.open(handle, QIODevice::ReadOnly | (mode & QIODevice::Text), QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        *reason = file.errorString();
        return false;
    }
    return true;
}

QString InputFile::notRegularReason()
{
    return QCoreApplication::translate("Model::InputFile", "This is not a regular file");
}

QString InputFile::changedReason()
{
    return QCoreApplication::translate("Model::InputFile", "The file changed while it was read");
}

} // namespace Model
