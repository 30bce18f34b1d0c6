#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <utility>

namespace Model {

class BandedPicture;

// A picture file the user imports, read as the program takes pictures: PNG
// and JPEG through Qt's readers (turned as their orientation tag says, in
// sRGB), GIF frames composed as browsers compose them (GifDecoder), a TIFF's
// pages through the system's TIFF library (TiffPages), and any other kind a
// reader of Qt's takes from the bytes alone (BMP, WebP …), every picture of
// a file that holds several. The file is opened as
// InputFile opens a user's file, its kind told by its first bytes, whatever
// its name, and its size checked against PictureLimit before a pixel is
// decoded. A file that gives no picture tells why in words the user can act
// on.
//
// Reading may take a while for a large picture; a PictureFile may be made on
// one thread and read on another, one at a time.
class PictureFile
{
public:
    explicit PictureFile(QString const& path);
    ~PictureFile();
    PictureFile(PictureFile const&) = delete;
    PictureFile& operator=(PictureFile const&) = delete;

    // The file's next picture (a GIF has one a frame, other files one), or a
    // null image after the last one and when no more can be read.
    QImage read();
    // Why the file gave no picture, or why the pictures it gave are
    // refused (a GIF that turns out cut short after its first frames):
    // empty while none was asked for and once one was read from a file
    // that is whole.
    QString refusal() const;
    // The form a scene file keeps the picture last read in (a marker, then
    // PNG), when it comes without encoding the picture whole: a PNG's own
    // bytes, when those, read back as a scene's picture, give exactly that
    // picture (8-bit samples, whole, no turn and no change of colour
    // space). Empty otherwise; the picture is then encoded again to be
    // stored, unless it comes as bands (bandedForm()).
    QByteArray storedForm() const;
    // A GIF frame's stored form as bands of rows (BandedPicture), encoded
    // again only where the frame changed the picture and shared with the
    // frames before elsewhere; null for other pictures. The frames are drawn
    // one over the other: the picture read shares its pixels with the next
    // one, and a frame kept while the next is read would be copied whole.
    // Its banded form stands for it, null only when a band could not be
    // encoded.
    std::shared_ptr<BandedPicture const> bandedForm() const;
    // The size of the picture the next read() gives, where the file tells
    // it before the picture is decoded (a TIFF's next page, as its
    // directory gives it, before any turn); invalid otherwise.
    QSize nextSize() const;
    // How far the reading has got through the file, as a part done of a
    // whole: the pages read of a TIFF's pages, the bytes read of other
    // files' sizes.
    std::pair<qint64, qint64> progress() const;

    // The names Qt's readers go by for the kinds imported ("png", "jpg",
    // "tif", …): a file of one of them is usually named after it.
    static QList<QByteArray> formats();
    // What the user is told of a file that is a picture of another kind,
    // named when it is known.
    static QString unsupportedMessage(QString const& kind);
    // What the user is told of a picture that cannot be decoded.
    static QString damagedMessage();
    // What the user is told of a file of the kind that ends before its
    // data does: cut short, its pictures are refused, also those before
    // the cut.
    static QString cutMessage(QString const& kind);
    // What the user is told of a TGA of a kind not imported.
    static QString unsupportedTgaMessage();
    // What the user is told of a file of the kind whose structure asks for
    // far more reading than its size can honestly need.
    static QString excessiveMessage(QString const& kind);
    // What the user is told of a file whose pages (numbered from 1, of that
    // many) are too large, the first of them of that size; a file of one
    // page is told as any picture too large.
    static QString pagesTooLargeMessage(QList<int> const& pages, int of, QSize const& size);
    // What the user is told of a file whose page (numbered from 1, of that
    // many) cannot be decoded after the pages before it were.
    static QString pageDamagedMessage(int page, int of);
    // What the user is told of a scene's file offered as a picture.
    static QString sceneMessage();

private:
    void open();

    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
