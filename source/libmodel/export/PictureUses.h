#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QtGlobal>

namespace Model {

class PictureSource;
class VisualLayer;

// How many of an export's images show each picture of its picture layers,
// counted once at its start. A picture shown by one image alone is decoded
// for it and let go (PictureSource::forOneUse): kept in the decoded
// pictures' cache, a long export's pictures would push out those the window
// shows, and fill it for nothing. One shown again (a held background, a
// clone) is kept there for the images after it.
class PictureUses
{
public:
    // Knows of no picture: every one is kept.
    PictureUses() = default;
    // The layers' pictures at the frames firstFrame..lastFrame.
    PictureUses(QList<VisualLayer*> const& layers, int firstFrame, int lastFrame);
    // Each picture shown by one image: an export of every drawing once.
    static PictureUses eachOnce();

    // The picture was decoded into the cache ahead of the export, for it
    // (ExportPlaceholders): read once, it goes from there.
    void decodedAhead(quint64 key);

    // The source as an image of the export reads it: for one use when no
    // other image shows its picture.
    PictureSource forImage(PictureSource const& source) const;

private:
    bool m_eachOnce = false;
    QHash<quint64, int> m_shown;
    QSet<quint64> m_ahead;
};

} // namespace Model
