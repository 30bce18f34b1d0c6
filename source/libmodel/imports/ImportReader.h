#pragma once

#include <QStringList>

class QIODevice;

namespace Model {

// The reading of the user's files for an import, done by the import reader
// (the helper process, never the program itself): each picture file as
// PictureFile reads it, each picture in the form a scene stores it (a GIF's
// frames as their bands, each band sent once), or a sound file as the
// scene's sound layer reads it, written as ImportReply's records with the
// readers' own reasons for a refusal.
class ImportReader
{
public:
    // Reads the picture files in turn, keeping at most that many threads
    // busy at once, this one among them (one: everything is done here), the
    // pictures in work held to what the reader's memory limit leaves for
    // them; false when the reply could not be written whole (the program
    // has gone).
    static bool readPictures(QStringList const& files, QIODevice& out, int threads, qint64 memoryBytes);
    // Reads one sound file.
    static bool readSound(QString const& file, QIODevice& out);
};

} // namespace Model
