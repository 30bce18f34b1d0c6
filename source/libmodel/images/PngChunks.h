#pragma once

#include <QByteArrayView>
#include <QSize>

namespace Model {

// The structure of a PNG file, walked without decoding its pixels: the
// signature, every chunk's length and checksum, a header that describes a
// picture the format allows, a palette where the colour type needs one, at
// least one data chunk and the end chunk. A file damaged by accident (a bit
// flipped, bytes lost) fails here at the cost of a checksum over its bytes;
// what still fails to decode afterwards was made to.
class PngChunks
{
public:
    // What made a check fail.
    enum class Fault {
        None,
        // No signature, chunks out of order or missing, a header or palette
        // the format does not allow, a critical chunk no decoder knows.
        Structure,
        // A chunk claims more bytes than the file has left.
        Length,
        // A chunk's checksum does not hold.
        Checksum,
    };

    struct Header
    {
        QSize size;
        int bitDepth = 0;
        // Where the end chunk ends, once it is read.
        qsizetype end = 0;
        Fault fault = Fault::None;
        // The type of the chunk the fault lies in (four letters), when one
        // was read that far.
        QByteArray faultyChunk;
        // The fault is a checksum of an optional chunk (text, gamma …), and
        // all else holds: decoders skip such a chunk with a warning. The
        // file is still no sound PNG: no chunk of a file damaged by
        // accident can be told sound.
        bool optionalOnly = false;
    };

    // What check() weighs: LengthsOnly walks the chunks and their lengths
    // (and so finds what no reader may be let allocate) without the cost of
    // a checksum over every byte, for bytes checked whole before.
    enum Depth { Whole, LengthsOnly };

    // Whether the bytes hold a sound PNG. header receives the header chunk
    // once it is read whole, also when what follows it is damaged, and the
    // fault. Bytes after the end chunk are no part of the picture and are
    // ignored, as a decoder ignores them.
    static bool check(QByteArrayView png, Header* header, Depth depth = Whole);
    // Whether the bytes hold a sound PNG and nothing after its end chunk:
    // such a file may be kept byte for byte as a picture of a scene.
    static bool areWhole(QByteArrayView png);
};

} // namespace Model
