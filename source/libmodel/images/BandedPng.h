#pragma once

#include "images/BandedPicture.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <vector>

namespace Model {

// A picture of 32-bit pixels (QImage::Format_ARGB32) kept encoded as PNG in
// bands of rows, each band's deflate data apart: for a picture that changes
// a little at a time, as the frames of a GIF change where each frame lies.
// Each state (snapshot()) then costs the bands that changed, their groups
// and a table of the groups, the rest shared with the states before, not an
// encoding of the whole picture; bands of one colour throughout (a large
// empty screen) are encoded once.
class BandedPng
{
public:
    BandedPng();
    ~BandedPng();
    BandedPng(BandedPng const&) = delete;
    BandedPng& operator=(BandedPng const&) = delete;

    // What an update took.
    struct Cost
    {
        qint64 pixelBytes = 0;  // of the rows of the bands encoded again
        qint64 keptBytes = 0;   // of the bands and groups made anew
        qint64 recordBytes = 0; // of those groups' tables and the bands' bookkeeping
    };

    // Encodes the rows first to last (inclusive) of picture again; every
    // row at the first call, or when the size changes.
    Cost update(QImage const& picture, int first, int last);
    // The picture as last updated; null before the first update and when a
    // band could not be encoded. The same one again while no update
    // changed a band (one encoded again to the same bytes is kept as it
    // was): states alike share their table too.
    std::shared_ptr<BandedPicture const> snapshot() const;

private:
    using Band = BandedPicture::Band;
    using Group = BandedPicture::Group;
    struct Deflater;

    std::shared_ptr<Band const> encode(QImage const& picture, int band);

    QSize m_size;
    int m_rows = 1; // rows a band
    int m_bandCount = 0;
    // Groups of bands; one a snapshot holds too is copied before it changes.
    std::vector<std::shared_ptr<Group>> m_groups;
    int m_unencoded = 0; // bands that could not be encoded
    // The last band of one colour throughout, reused for the next alike.
    std::shared_ptr<Band const> m_plain;
    QRgb m_plainColour = 0;
    int m_plainRows = 0;
    std::unique_ptr<Deflater> m_deflater;
    // The last snapshot, while no band changed since.
    mutable std::shared_ptr<BandedPicture const> m_snapshot;
};

} // namespace Model
