#pragma once

#include <QByteArray>
#include <QSize>

#include <memory>
#include <vector>

namespace Model {

// One state of a picture kept by BandedPng: the deflated bands of its rows,
// each shared with the states before and after it as long as its rows do
// not change, in groups that are shared as long as none of their bands
// changes. A frame that changes a few rows of a large picture costs those
// rows' band, its group and a table of the groups, not the picture. Never
// changes once made, and any thread may stream it.
class BandedPicture
{
public:
    struct Band
    {
        QByteArray deflated; // ends at a byte, the stream's state reset
        quint32 adler = 1;   // of the rows as they are deflated
        quint32 crc = 0;     // of the deflated bytes
        qint64 rawSize = 0;
    };

    using Group = std::vector<std::shared_ptr<Band const>>;

    // Groups of bands of rows top to bottom, no band null, that together
    // hold every row of a picture of the size.
    BandedPicture(QSize size, std::vector<std::shared_ptr<Group const>> groups);

    QSize size() const;
    // The groups of bands, top to bottom.
    std::vector<std::shared_ptr<Group const>> const& groups() const { return m_groups; }
    // The memory the state's own table of groups takes, shared groups and
    // bands aside.
    qint64 tableBytes() const;
    // That of a state of so many groups, and of a group's own table of so
    // many bands.
    static qint64 tableBytes(qint64 groups);
    static qint64 groupTableBytes(qint64 bands);
    // The stored form of the picture: the marker a scene file keeps a
    // picture behind, then PNG (8-bit RGBA, no filter), which decodes to
    // exactly its pixels. Empty when its data would not fit one chunk.
    QByteArray streamed() const;

private:
    QSize m_size;
    std::vector<std::shared_ptr<Group const>> m_groups;
};

} // namespace Model
