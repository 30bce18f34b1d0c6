#pragma once

#include <QByteArrayView>

class QIODevice;

namespace Model {

// Whether a picture file ends before its own structure says it does: a file
// cut short, which Qt's readers decode without a word, the rest of the
// picture left blank or the pages after the cut left out. Told from the
// structure alone, never from the pixels: a JPEG's markers up to its end of
// image, a BMP's rows as its header gives them, a TIFF's directories with
// the strips or tiles they point to, a TGA's pixels or run-length packets
// after its header. A file whose structure cannot be followed (no picture
// of the kind, or one damaged in other ways) is not told cut: the reader
// decides. Reads the device in pieces, no more than the structure asks
// for, and leaves it at its start.
class PictureCut
{
public:
    enum class Kind { Jpeg, Bmp, Tiff, Tga };

    // Whether the device's bytes, a file of the kind from its start, end
    // before its data does.
    static bool isCut(QIODevice& device, Kind kind);
    // Whether the file's structure holds far more than a picture needs,
    // which costs a decoder far more than the picture: a JPEG's marker
    // segments or scans beyond what any writer makes (scans counted by the
    // part of the picture each passes over), a TIFF's directories
    // that ask for more reading than the file holds (TiffDirectories).
    // Told before a decoder sees the file.
    static bool isExcessive(QIODevice& device, Kind kind);
    // Whether the file's structure is one no writer makes and a decoder
    // does not refuse but reads on through, taking what follows for
    // something it is not: a JPEG's marker segment shorter than its own
    // length field. Told before a decoder sees the file.
    static bool isDamaged(QIODevice& device, Kind kind);
    // Whether the first bytes are those of a TGA's header: the format has
    // no signature, so a TGA is one only when its name says so too.
    static bool looksLikeTga(QByteArrayView start);
};

} // namespace Model
