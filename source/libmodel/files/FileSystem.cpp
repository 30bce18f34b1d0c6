#include "files/FileSystem.h"

#include "memory/MachineMemory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Model {

namespace {

QByteArray native(QString const& path)
{
    return QFile::encodeName(path);
}

int result(int returned)
{
    return returned == 0 ? 0 : errno;
}

struct FolderSyncFault
{
    QMutex mutex;
    QString folder;
    int error = 0;
    std::function<void()> wait;
};

FolderSyncFault& folderSyncFault()
{
    static FolderSyncFault fault;
    return fault;
}

// The longest ending a hidden name of the writers takes after the target's
// name: ".old-" and 32 hexadecimal digits.
constexpr int longestEnding = 5 + 32;

QString digest(QString const& name)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The part of every hidden name that stands for the target: its name, or a
// digest of it where the name is too long to carry an ending.
QString hiddenBase(QString const& target)
{
    QFileInfo const info(target);
    QString const name = info.fileName();
    long limit = ::pathconf(native(info.absolutePath()).constData(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = 255;
    return QLatin1Char('.')
           + (1 + native(name).size() + longestEnding <= limit ? name : digest(name));
}

// Both forms hiddenBase may take for the target's name, for a regular
// expression.
QString hiddenBases(QString const& target)
{
    QString const name = QFileInfo(target).fileName();
    return QStringLiteral("\\.(?:%1|%2)").arg(QRegularExpression::escape(name), digest(name));
}

void removeHidden(QString const& target, QString const& ending)
{
    FileSystem::removeLeftovers(
        QFileInfo(target).absolutePath(),
        QRegularExpression(QLatin1Char('^') + hiddenBases(target) + ending + QLatin1Char('$')));
}

// Some file systems cannot sync at all; that is not a failure of the write.
int syncHandle(int handle)
{
    if (::fsync(handle) == 0)
        return 0;
    int const error = errno;
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP ? 0 : error;
}

} // namespace

int FileSystem::createUnique(QString const& folder, QString const& prefix, QString const& suffix,
                             unsigned mode, QString* path, int* handle)
{
    static QString const letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QDir const dir(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString unique;
        for (int i = 0; i < 6; ++i)
            unique += letters.at(QRandomGenerator::global()->bounded(int(letters.size())));
        QString const name = dir.filePath(prefix + unique + suffix);
        int const opened = ::open(native(name).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
        if (opened >= 0) {
            *path = name;
            *handle = opened;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int FileSystem::createNameless(QString const& folder, int* handle)
{
    *handle = ::open(native(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (*handle >= 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    // A file system without nameless files: a hidden name, let go at once.
    QString path;
    int writing = -1;
    if (int const error = createUnique(folder, partialPrefix(QDir(folder).filePath(QStringLiteral("spool"))),
                                       QString(), 0600, &path, &writing))
        return error;
    *handle = ::open(native(path).constData(), O_RDWR | O_CLOEXEC);
    int const error = *handle < 0 ? errno : 0;
    ::unlink(native(path).constData());
    ::close(writing);
    return error;
}

int FileSystem::writeAll(int handle, char const* data, qint64 size)
{
    while (size > 0) {
        ssize_t const written = ::write(handle, data, std::size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
    }
    return 0;
}

int FileSystem::close(int handle)
{
    // The handle is gone whatever close says; a failure is still a failure
    // of the write (a network file system reports late).
    int const error = result(::close(handle));
    return error == EINTR ? 0 : error;
}

int FileSystem::syncFile(int handle)
{
    return syncHandle(handle);
}

void FileSystem::startWriteback(int handle, qint64 offset, qint64 size)
{
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(handle, off64_t(offset), off64_t(size), SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(handle)
    Q_UNUSED(offset)
    Q_UNUSED(size)
#endif
}

namespace {

std::atomic<qint64> keptForTests{-1};

} // namespace

qint64 FileSystem::keptOfStreamedFile()
{
    qint64 const forTests = keptForTests.load();
    if (forTests >= 0)
        return forTests;
    // A save of a scene near the memory's size, kept whole, would push out
    // the program's own code and whatever the user works with, each then
    // read back from a disk busy with the save.
    MachineMemory::Figures const memory = MachineMemory::read();
    qint64 room = memory.physical;
    if (memory.limit > 0)
        room = room > 0 ? std::min(room, memory.limit) : memory.limit;
    return room > 0 ? room / 8 : std::numeric_limits<qint64>::max();
}

void FileSystem::setKeptOfStreamedFile(qint64 bytes)
{
    keptForTests = bytes;
}

int FileSystem::writeBackAndForget(int handle, qint64 offset, qint64 size)
{
#ifdef SYNC_FILE_RANGE_WRITE
    int result = 0;
    do {
        result = ::sync_file_range(handle, off64_t(offset), off64_t(size),
                                   SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        int const error = errno;
        // Not a file the system can sync in parts (a pipe, some file
        // systems): its sync tells, as before.
        if (error == EINVAL || error == ESPIPE || error == ENOSYS || error == EOPNOTSUPP)
            return 0;
        return error;
    }
    ::posix_fadvise(handle, off_t(offset), off_t(size), POSIX_FADV_DONTNEED);
#else
    Q_UNUSED(handle)
    Q_UNUSED(offset)
    Q_UNUSED(size)
#endif
    return 0;
}

int FileSystem::syncFile(QString const& path)
{
    int const handle = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    int const error = syncHandle(handle);
    ::close(handle);
    return error;
}

int FileSystem::syncFolder(QString const& folder)
{
    std::function<void()> wait;
    {
        FolderSyncFault& fault = folderSyncFault();
        QMutexLocker const lock(&fault.mutex);
        wait = fault.wait;
    }
    if (wait)
        wait();
    {
        FolderSyncFault& fault = folderSyncFault();
        QMutexLocker const lock(&fault.mutex);
        if (fault.error != 0 && QFileInfo(folder).absoluteFilePath() == fault.folder)
            return fault.error;
    }
    int const handle =
        ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        // A folder the user may write into but not list cannot be synced.
        return errno == EACCES ? 0 : errno;
    int const error = syncHandle(handle);
    ::close(handle);
    return error;
}

void FileSystem::setFolderSyncFault(QString const& folder, int error)
{
    FolderSyncFault& fault = folderSyncFault();
    QMutexLocker const lock(&fault.mutex);
    fault.folder = QFileInfo(folder).absoluteFilePath();
    fault.error = error;
}

void FileSystem::setFolderSyncWait(std::function<void()> wait)
{
    FolderSyncFault& fault = folderSyncFault();
    QMutexLocker const lock(&fault.mutex);
    fault.wait = std::move(wait);
}

int FileSystem::rename(QString const& from, QString const& to)
{
    return result(std::rename(native(from).constData(), native(to).constData()));
}

int FileSystem::exchange(QString const& first, QString const& second)
{
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    return result(::renameat2(AT_FDCWD, native(first).constData(), AT_FDCWD,
                              native(second).constData(), RENAME_EXCHANGE));
#else
    Q_UNUSED(first);
    Q_UNUSED(second);
    return ENOTSUP;
#endif
}

bool FileSystem::isUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

int FileSystem::checkWritable(QString const& path)
{
    return result(::access(native(path).constData(), W_OK));
}

QString FileSystem::resolveLinks(QString const& path)
{
    QFileInfo info(path);
    // As deep as the system itself follows links.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

bool FileSystem::permissions(QString const& path, unsigned* mode)
{
    struct stat status{};
    if (::stat(native(path).constData(), &status) != 0)
        return false;
    *mode = unsigned(status.st_mode) & 07777u;
    return true;
}

int FileSystem::setPermissions(int handle, unsigned mode)
{
    return result(::fchmod(handle, mode_t(mode)));
}

int FileSystem::setPermissions(QString const& path, unsigned mode)
{
    return result(::chmod(native(path).constData(), mode_t(mode)));
}

void FileSystem::removeLeftovers(QString const& folder, QRegularExpression const& names)
{
    QDir const dir(folder);
    for (QString const& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                             | QDir::NoDotAndDotDot)) {
        if (!names.match(name).hasMatch())
            continue;
        // A link among them goes, not what it leads to.
        std::error_code ignored;
        std::filesystem::remove_all(
            std::filesystem::path(native(dir.filePath(name)).toStdString()), ignored);
    }
}

QString FileSystem::partialPrefix(QString const& target)
{
    return hiddenBase(target) + QStringLiteral(".partial-");
}

QString FileSystem::asideName(QString const& target)
{
    QFileInfo const info(target);
    return QDir(info.absolutePath())
        .filePath(hiddenBase(target) + QStringLiteral(".old-")
                  + QUuid::createUuid().toString(QUuid::Id128));
}

void FileSystem::removePartials(QString const& target)
{
    removeHidden(target, QStringLiteral("\\.partial-[A-Za-z0-9]{6}"));
}

void FileSystem::removeAsides(QString const& target)
{
    removeHidden(target, QStringLiteral("\\.old-[0-9a-f]{32}"));
}

void FileSystem::removePartials(QString const& folder, QString const& names)
{
    // partialPrefix with the name left open.
    removeLeftovers(folder, QRegularExpression(
                                QStringLiteral("^\\.(?:%1)\\.partial-[A-Za-z0-9]{6}$").arg(names)));
}

} // namespace Model
