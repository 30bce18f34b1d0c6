#pragma once

class QByteArray;

namespace Model {

// The chunk structure of a PNG file, checked without decoding a pixel: the
// signature, a header chunk first, every chunk's length within the bytes and
// its checksum right, and the end chunk last, with nothing after it. A file
// that passes is one the program may keep byte for byte as a picture of a
// scene, where every chunk is checked again when the scene is read.
class PngChunks
{
public:
    static bool areWhole(QByteArray const& bytes);
};

} // namespace Model
