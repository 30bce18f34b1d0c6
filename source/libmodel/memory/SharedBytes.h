#pragma once

#include <QByteArray>

namespace Model {

// A part of a byte array that shares its memory rather than copy it: a
// plain WAV's samples are all of its file but its head, and copying the
// samples of a sound of 100 MB cost more than the rest of its reading. The
// sharing is Qt's own: either is copied before it is changed, and the
// memory goes with the last of them.
class SharedBytes
{
public:
    // The bytes of whole from from, length of them; a copy where whole
    // holds no memory of its own (raw data, or none), none where they are
    // not all within it.
    static QByteArray part(QByteArray const& whole, qsizetype from, qsizetype length);
    // Where the bytes of part lie within those of whole: their offset, or
    // -1 where they are elsewhere (a copy) or part is empty.
    static qsizetype offsetIn(QByteArray const& part, QByteArray const& whole);
};

} // namespace Model
