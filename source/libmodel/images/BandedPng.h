#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <vector>

namespace Model {

// A picture of 32-bit pixels (QImage::Format_ARGB32) kept encoded as PNG in
// bands of rows, each band's deflate data apart: for a picture that changes
// a little at a time, as the frames of a GIF change where each frame lies.
// The stored form of each state then costs the bands that changed and a
// copy of the others' encoded bytes, not an encoding of the whole picture;
// bands of one colour throughout (a large empty screen) are encoded once.
class BandedPng
{
public:
    // Encodes the rows first to last (inclusive) of picture again; every
    // row at the first call, or when the size changes.
    void update(QImage const& picture, int first, int last);
    // The stored form of the picture as last updated: the marker a scene
    // file keeps a picture behind, then PNG (8-bit RGBA, no filter), which
    // decodes to exactly its pixels. Empty before the first update and when
    // a band could not be encoded.
    QByteArray streamed() const;

private:
    struct Band
    {
        QByteArray deflated; // ends at a byte, the stream's state reset
        quint32 adler = 1;   // of the rows as they are deflated
        quint32 crc = 0;     // of the deflated bytes
        qint64 rawSize = 0;
        bool encoded = false;
    };

    bool encode(QImage const& picture, int band);

    QSize m_size;
    int m_rows = 1; // rows a band
    std::vector<Band> m_bands;
    // The last band of one colour throughout, reused for the next alike.
    Band m_plain;
    QRgb m_plainColour = 0;
    int m_plainRows = 0;
};

} // namespace Model
