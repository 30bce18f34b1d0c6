#pragma once

#include <QByteArray>

namespace Model {

// Decodes base64 text that holds no whitespace, taking exactly what
// QByteArray::fromBase64Encoding takes with AbortOnBase64DecodingErrors:
// unpadded text, and padding only as the last one or two characters of text
// whose length is a multiple of four; bits left over at the end are dropped.
// It reads from any bytes (a view into a whole file) and decodes several
// times faster than QByteArray, which matters for scenes of many megabytes.
//
// The text is decoded in pieces, each checked before the next is read, and
// the output grows with what was checked: text that stops being base64 early
// (a hole of zeros in a damaged or crafted file) costs what comes before it,
// not the memory and time its length promises.
class Base64Decoder
{
public:
    // The most bytes any payload of a scene decodes to: a picture takes at
    // most 256 MB as pixels and less as PNG, notes far less, and a sound is
    // kept for half an hour at most.
    static constexpr qsizetype mostDecoded = qsizetype(1) << 30;

    // False, with out left empty, when the text is no base64 or decodes to
    // more than `most` bytes. With out null the text is only checked. With
    // checksum given, it receives the checksum of the text
    // (PayloadLink::checksumOf) taken piece by piece as the text is
    // decoded, whole when the text decodes.
    static bool decode(char const* text, qsizetype size, QByteArray* out, qsizetype most = mostDecoded,
                       quint32* checksum = nullptr);
};

} // namespace Model
