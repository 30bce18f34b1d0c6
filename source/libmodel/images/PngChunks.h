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
    struct Header
    {
        QSize size;
        int bitDepth = 0;
        // Where the end chunk ends, once it is read.
        qsizetype end = 0;
    };

    // Whether the bytes hold a sound PNG. header receives the header chunk
    // once it is read whole, also when what follows it is damaged. Bytes
    // after the end chunk are no part of the picture and are ignored, as a
    // decoder ignores them.
    static bool check(QByteArrayView png, Header* header);
    // Whether the bytes hold a sound PNG and nothing after its end chunk:
    // such a file may be kept byte for byte as a picture of a scene.
    static bool areWhole(QByteArrayView png);
};

} // namespace Model
