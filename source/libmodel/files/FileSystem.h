#pragma once

#include <QString>

#include <functional>

class QRegularExpression;

namespace Model {

// The system calls that put a user's file in place, in one spot, since they
// are where platforms differ (atomic exchange, syncing a folder). Each
// returns 0 or the errno value that says why it failed; the writers turn that
// into the system's text with FileWriter::systemReason.
class FileSystem
{
public:
    // Makes a new file in the folder named prefix, six random letters or
    // digits and suffix; mode as for open() (the user's mask applies). On
    // success *path names it and *handle is open for writing.
    static int createUnique(QString const& folder, QString const& prefix, QString const& suffix,
                            unsigned mode, QString* path, int* handle);
    // Makes a file of the program's own in the folder, open for reading and
    // writing, that has no name: it goes with its last handle, and nothing
    // of it is left behind however the program ends.
    static int createNameless(QString const& folder, int* handle);
    // Writes every byte, through short writes, or says why it could not.
    static int writeAll(int handle, char const* data, qint64 size);
    static int close(int handle);
    // The file's bytes on the disk. File systems that cannot sync are no
    // failure of the write.
    static int syncFile(int handle);
    static int syncFile(QString const& path);
    // Has the system start writing a range of the file to the disk now,
    // without waiting for it: what a later syncFile waits for is then only
    // what came last. Where the system or the file system cannot, nothing
    // happens. A failure of the disk meanwhile is told by that syncFile.
    static void startWriteback(int handle, qint64 offset, qint64 size);
    // Waits until a range of the file is on the disk, then has the system
    // let go of its pages: a file larger than the memory would otherwise
    // push out of it what the program and the user's other work run from.
    // A failure of the disk is told here: once waited for, the file's sync
    // no longer tells it. Where the system or the file system cannot, nothing
    // happens.
    static int writeBackAndForget(int handle, qint64 offset, qint64 size);
    // Of a file streamed through (written, or read for a copy), how much the
    // system may keep in memory: an eighth of the memory the process may
    // use. Past it, what is behind the stream is let go of.
    static qint64 keptOfStreamedFile();
    // The system holds a file's pages in runs of up to 2 MB and lets go of a
    // run only whole: a range to let go of starts and ends where one may.
    static qint64 pageRunStart(qint64 offset) { return offset / PageRun * PageRun; }
    static constexpr qint64 PageRun = qint64(2) << 20;
    // For tests: that share in bytes, in place of the machine's own; -1
    // goes back to it.
    static void setKeptOfStreamedFile(qint64 bytes);
    // The folder's entries on the disk: a file renamed into it keeps its new
    // name through a power cut only then.
    static int syncFolder(QString const& folder);
    // For tests: from now on every syncFolder of the folder fails with this
    // errno value, as a disk that took a rename but not its sync does; 0
    // ends that.
    static void setFolderSyncFault(QString const& folder, int error);
    // For tests: from now on every syncFolder first runs wait, on the thread
    // that syncs, as a disk that keeps the sync waiting; an empty one ends
    // that.
    static void setFolderSyncWait(std::function<void()> wait);
    static int rename(QString const& from, QString const& to);
    // Swaps the two names in one step, so that neither is ever missing.
    // ENOTSUP where the system or the file system cannot.
    static int exchange(QString const& first, QString const& second);
    // 0 when the existing file may be written over; else why not (a
    // read-only file, a read-only file system).
    static int checkWritable(QString const& path);
    // Where a write to path ends up: the last file a chain of symbolic links
    // at path leads to (which may not exist yet), or path itself. Writers
    // write through a link the user made rather than replace it.
    static QString resolveLinks(QString const& path);
    // The permission bits of an existing file or folder; false when none.
    static bool permissions(QString const& path, unsigned* mode);
    static int setPermissions(int handle, unsigned mode);
    static int setPermissions(QString const& path, unsigned mode);

    // Removes the entries of the folder, files or whole folders, whose names
    // match: what writers killed half way left under their own hidden names.
    static void removeLeftovers(QString const& folder, QRegularExpression const& names);

    // What is not yet, or no longer, the user's file or package at target
    // stays under a hidden name beside it: a dot and the target's name, what
    // it is, and an ending that keeps it apart from others of its kind:
    //   .NAME.partial-XXXXXX    being built (six letters or digits follow
    //                           partialPrefix)
    //   .NAME.old-<32 hex>      an earlier package moved aside (asideName)
    // Where the longest of these would not fit the folder's limit on a name's
    // length, a digest of the target's name stands for it, so that every name
    // the system takes can be written, and found again.
    static QString partialPrefix(QString const& target);
    // A fresh name of the second kind, in the target's folder.
    static QString asideName(QString const& target);
    // Removes what writers killed half way left under partialPrefix for the
    // file or package at target, and nothing else.
    static void removePartials(QString const& target);
    // As above, for every name in the folder that the regular expression
    // names matches whole (a numbered series of files); names whose
    // temporaries took a digest are not found so.
    static void removePartials(QString const& folder, QString const& names);
    // Removes the packages moved aside for target that a killed writer left.
    static void removeAsides(QString const& target);

    // Whether a failed exchange means only that it cannot be done here.
    static bool isUnsupported(int error);
};

} // namespace Model
