#pragma once

#include "drawings/Drawing.h"
#include "drawings/PictureSource.h"
#include "files/PayloadText.h"

#include <functional>
#include <memory>

class QPainter;
class QRect;
class QRectF;

namespace Model {

class BandedPicture;

// A raster picture, as shown by reference layers. The picture keeps its own
// pixels whatever the frame size; it is fitted into the frame when drawn.
//
// A picture read from a scene file is kept as the encoded form it has there
// (its payload) and decoded when it is shown, through the process-wide
// PictureCache, so that a scene of many pictures costs memory for those
// looked at; saving copies the payload as it is. A new picture (imported,
// pasted) keeps its pixels until it is saved, or until its stored form is
// made aside (storeAside()), from when on it is kept as a read one is. A new
// picture that shares most of its rows with another (a GIF's frame) may be
// kept as the bands of its stored form (BandedPicture), streamed when it is
// decoded or saved.
class ImageDrawing : public Drawing
{
public:
    // What a payload holds, found by checking its bytes whole (structure and
    // checksums; its pixels are not decoded).
    struct Check
    {
        enum Outcome { Read, NotBase64, Damaged, TooLarge };
        Outcome outcome = Damaged;
        // The picture's size (what a too large one claims); invalid for the
        // null picture.
        QSize size;
        // Of a damaged picture whose only fault is the checksum of an
        // optional chunk (which decoders skip): that chunk's type.
        QByteArray damagedChunk;
    };

    // A picture of 16-bit samples is kept in 8 bits, as one of 8-bit samples
    // is: it is only ever shown, and at twice the memory it would be
    // converted again on every paint. Given the only reference, the picture
    // is converted in place.
    explicit ImageDrawing(QImage image);
    // Over a payload, which must check as read (checkPayload()).
    explicit ImageDrawing(PayloadText payload);
    // Over a stored form's bytes (a payload's decoded bytes), which must
    // check as read: a picture that a reader of another file gave. Its
    // payload is made when first asked for.
    explicit ImageDrawing(QByteArray stored);
    // A new picture whose stored form is known already (a picture file's
    // own bytes), which must decode to exactly these pixels: kept as a
    // stored picture from the start, nothing encoded; the pixels go to the
    // PictureCache.
    ImageDrawing(QImage image, PayloadText stored);
    // A new picture kept as the bands of its stored form, which is ours and
    // not checked again; the pixels are decoded from it when shown.
    explicit ImageDrawing(std::shared_ptr<BandedPicture const> banded);
    ImageDrawing(ImageDrawing const& other);
    ImageDrawing& operator=(ImageDrawing const&) = delete;
    ~ImageDrawing() override;

    // Checks the payload (the stream form of a picture: a marker, then PNG)
    // as StreamedPicture::check does, without decoding the pixels. Safe on
    // any thread.
    static Check check(PayloadText const& payload);
    // check() of a payload's decoded bytes, the stored form itself.
    static Check checkForm(QByteArray const& stored);
    // The check of the drawing's own payload, made once on whichever thread
    // asks first; Read for a new picture.
    Check const& checkPayload() const;
    // checkPayload() as work for another thread, which touches nothing of
    // the drawing but what never changes. Nothing is decoded for the screen
    // here, even of a picture about to be shown: the screen decodes it at
    // the level it shows it at, a fraction of the whole picture's memory.
    std::function<void()> checkJob() const;
    // Whether the picture shows as the placeholder, as far as known without
    // decoding it: Unknown until it was decoded once.
    enum class Placeholder { Unknown, No, Yes };
    Placeholder showsPlaceholder() const;
    // Decodes the picture, unless that is known, so that showsPlaceholder()
    // knows; the pixels go to the PictureCache. For any thread, as
    // checkJob().
    std::function<void()> decodeJob() const;
    // Shows the picture as a marked placeholder from now on, in every copy:
    // its payload changed in the file since it was checked. It is kept, and
    // saved, as it lies there.
    void showAsDamaged();
    // Whether the picture shows as a marked placeholder for damage: its
    // payload does not check (a damaged picture in a scene kept for the
    // user's work), or showAsDamaged(). Such a placeholder has the size the
    // picture claims, or a size of its own when that is unknown.
    bool isDamaged() const;
    // Whether size() and pictureSource() answer without checking the
    // payload: work ahead of the playhead leaves a picture that no thread has
    // checked yet to the reader's helpers, off the GUI thread.
    bool sizeKnown() const;

    int type() const override;
    Drawing* clone() const override;
    // Built once per size and kept until the size changes or it is
    // invalidated. The colour list has no meaning for pictures. Under a
    // ThumbnailMaker::Deferral it is made on a worker thread, and until then
    // the one before (of another size, fitted into this one) stands in, or
    // a null image.
    QImage thumbnail(QSize const& size, QList<unsigned int> const& colors) const override;
    // Called as each thumbnail is made, on the thread that makes it.
    static void setThumbnailHookForTesting(std::function<void()> hook);
    void invalidateThumbnail() override;
    void changeFrameSize(QSize const& newSize, KW::FitMode fitMode) override;
    void add(Drawing const* other) override;

    // The picture's pixels, decoded when needed; null for no picture. A
    // payload that checked but does not decode gives a marked placeholder
    // of the picture's size, and PictureFaults is told once; the payload
    // itself is kept, and saved, as it was read.
    QImage image() const;
    // The picture's own size, known without decoding it.
    QSize size() const;
    // The payload the picture is kept as; null for a new picture until its
    // stored form is made, and for one kept as bands until it is saved.
    PayloadText payload() const;
    // Whether the picture is kept as an encoded form alone (a payload, or
    // bands), its pixels decoded from it when shown.
    bool isEncoded() const;
    // Keeps the picture as the given payload from now on, which must hold
    // the same picture (the one a save just wrote).
    void setPayload(PayloadText payload);
    // Makes a new picture's stored form on a worker thread (PictureEncoder),
    // which all copies then keep instead of the pixels; those go to the
    // PictureCache. The form is what a save writes for the picture.
    void storeAside() const;
    // For a save of a picture without a payload, on any thread: the base64
    // text of its stored form, made now unless storeAside() made it or is
    // making it (then waited for).
    std::function<QByteArray()> storedTextJob() const;
    // The stored form of a new picture (what storeAside() makes of it);
    // empty when it cannot be written whole.
    static QByteArray storedForm(QImage image);
    // The picture as it stands now, for reading on other threads; null
    // without a picture.
    PictureSource pictureSource() const;

    // Paints the part of the picture that falls into rect of a frame of the
    // given size: unscaled when the picture has the frame's size, otherwise
    // fitted and centred keeping its aspect ratio.
    void draw(QPainter* painter, QSize const& frameSize, QRect const& rect) const;
    // As draw, for a picture taken from a source.
    static void drawPicture(QPainter* painter, QImage const& picture, QSize const& frameSize,
                            QRect const& rect);
    // Where a picture of the size lands in a frame of frameSize, as draw
    // places it.
    static QRectF placement(QSize const& pictureSize, QSize const& frameSize);

private:
    struct Content;
    struct Data;
    static QImage makeThumbnail(Content const& content, QSize const& size);
    std::unique_ptr<Data> d;
};

} // namespace Model
