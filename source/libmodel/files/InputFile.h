#pragma once

#include <QIODevice>
#include <QString>

class QFile;

namespace Model {

// Opens a user's file for reading, and only when it is a regular file: an
// open of a FIFO waits for a writer for ever, a device such as /dev/zero
// never ends, and a folder or a socket holds nothing to read. Such a path,
// or a link to one, is refused before anything opens it in a way that can
// block.
class InputFile
{
public:
    // Empty when path leads to a regular file or to nothing at all (the open
    // then tells why); else why it cannot be read.
    static QString refusal(QString const& path);
    // Opens file's own name read-only with the extra flags of mode (Text).
    // False, with *reason in the system's words or refusal()'s, when the
    // path is no regular file or cannot be opened.
    static bool open(QFile& file, QIODevice::OpenMode mode, QString* reason);

    // What a user is told of a path that is no regular file.
    static QString notRegularReason();
    // What a user is told when another program changes a file while it is
    // read.
    static QString changedReason();
};

} // namespace Model
