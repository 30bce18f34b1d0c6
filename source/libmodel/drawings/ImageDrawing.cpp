#include "drawings/ImageDrawing.h"

#include "drawings/ColouredInkCache.h"
#include "drawings/CrossedPlaceholder.h"
#include "drawings/ThumbnailMaker.h"
#include "drawings/ThumbnailReduction.h"
#include "files/DocumentStore.h"
#include "images/BandedPicture.h"
#include "images/PictureCache.h"
#include "images/PictureFaults.h"
#include "images/PictureEncoder.h"
#include "images/PictureLimit.h"
#include "images/PngRows.h"
#include "images/SmallPng.h"
#include "images/StreamedPicture.h"

#include <QBuffer>
#include <QDataStream>
#include <QIODevice>
#include <QMutex>
#include <QImageWriter>
#include <QPainter>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>

namespace Model {

namespace {

// The 8-bit format a decoder gives a picture of the same kind with 8-bit
// samples, or the picture's own format when it has 8-bit samples.
QImage::Format eightBitFormat(QImage const& image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale16:
        return QImage::Format_Grayscale8;
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return QImage::Format_ARGB32_Premultiplied;
    default:
        if (image.depth() <= 32)
            return image.format();
        return image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
}

void toEightBits(QImage& image)
{
    QImage::Format const format = eightBitFormat(image);
    if (format != image.format())
        image.convertTo(format);
}

// The picture a checked payload holds, in 8 bits; null when it does not
// decode.
QImage decodePayload(PayloadText const& payload, PngRows::Sums sums)
{
    QByteArray bytes;
    if (!payload.decode(&bytes))
        return QImage();
    QImage image;
    if (StreamedPicture::read(bytes, &image, sums) != StreamedPicture::Read)
        return QImage();
    toEightBits(image);
    return image;
}

// The placeholder's size for a damaged picture whose own size is unknown,
// or too large to show.
constexpr QSize standInSize(320, 240);

// The form a scene file keeps a picture in: the QImage stream form (a
// marker, then PNG). False when the picture could not be written whole.
bool streamPicture(QImage const& image, QByteArray* bytes)
{
    if (QByteArray small = SmallPng::streamed(image); !small.isEmpty()) {
        *bytes = std::move(small);
        return true;
    }
    QBuffer buffer(bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    // As the stream's own operator writes it, which would not tell that
    // the PNG writer failed and leave the marker with no picture after it.
    QDataStream out(&buffer);
    out << qint32(image.isNull() ? 0 : 1);
    if (out.status() != QDataStream::Ok)
        return false;
    return image.isNull() || QImageWriter(&buffer, QByteArrayLiteral("png")).write(image);
}

} // namespace

// What copies of a drawing share: the picture never changes once made. A
// new picture holds its pixels until its stored form is made, then keeps
// that form alone, as a picture read from a file does.
struct ImageDrawing::Content
{
    // Names the picture in the caches.
    quint64 key = ColouredInkCache::newNumber();
    mutable Check found;
    mutable std::once_flag checked;
    mutable std::once_flag encoded;
    // Set once found is final, for asking without waiting on a check.
    mutable std::atomic<bool> foundKnown{false};
    // Set when the payload checked but did not decode; told once.
    mutable std::atomic<bool> undecodable{false};
    // Set once the payload was decoded whole.
    mutable std::atomic<bool> decodes{false};
    // Set when the payload changed in its file since it was checked.
    mutable std::atomic<bool> changed{false};
    // Set once the payload's checksums held at its check.
    mutable std::atomic<bool> verified{false};

    explicit Content(PayloadText read = PayloadText())
        : payload(std::move(read))
    {
    }

    explicit Content(QByteArray form)
        : unlinked(std::move(form))
    {
    }

    // A new picture's stored form as bands, for as long as it is not saved;
    // null for any other. Set before the content is shared.
    std::shared_ptr<BandedPicture const> banded;

    ~Content()
    {
        PictureCache::remove(key);
        ThumbnailMaker::forget(key);
    }

    // The encoded form, or null for a new picture not stored yet.
    PayloadText stored() const
    {
        std::lock_guard<QMutex> const lock(guard);
        if (payload.isNull() && !unlinked.isNull())
            payload = PayloadText(std::exchange(unlinked, QByteArray()));
        return payload;
    }

    // The encoded form's bytes while no payload was asked of them, else
    // null.
    QByteArray unlinkedForm() const
    {
        std::lock_guard<QMutex> const lock(guard);
        return unlinked;
    }

    // The encoded form, streamed from its bands for a picture kept as
    // them; null for a new picture not stored yet.
    PayloadText form() const
    {
        if (banded)
            return PayloadText(banded->streamed());
        return stored();
    }

    // Whether the picture is kept encoded, as a payload or as bands.
    bool keptEncoded() const
    {
        if (banded)
            return true;
        std::lock_guard<QMutex> const lock(guard);
        return !payload.isNull() || !unlinked.isNull();
    }

    // A new picture's pixels, until its stored form is made.
    QImage held() const
    {
        std::lock_guard<QMutex> const lock(guard);
        return image;
    }

    void hold(QImage picture)
    {
        toEightBits(picture);
        found = Check{Check::Read, picture.size()};
        std::call_once(checked, [] {});
        foundKnown.store(true, std::memory_order_release);
        image = std::move(picture);
    }

    // For a new picture whose stored form (the payload) holds exactly these
    // pixels: nothing to encode.
    void storedAs(QImage const& picture)
    {
        found = Check{Check::Read, picture.size()};
        std::call_once(checked, [] {});
        foundKnown.store(true, std::memory_order_release);
        std::call_once(encoded, [] {});
        PictureCache::obtain(key, [&picture] { return picture; });
    }

    // Makes a new picture's stored form once, on whichever thread asks first
    // (the others wait for it), and hands its pixels to the PictureCache. A
    // picture that cannot be written whole keeps its pixels.
    void store() const
    {
        std::call_once(encoded, [this] {
            QImage const picture = held();
            if (picture.isNull())
                return;
            QByteArray bytes;
            if (!streamPicture(picture, &bytes))
                return;
            PictureCache::obtain(key, [&picture] { return picture; });
            std::lock_guard<QMutex> const lock(guard);
            payload = PayloadText(std::move(bytes));
            image = QImage();
        });
    }

    Check const& check() const
    {
        std::call_once(checked, [this] {
            try {
                QByteArray const form = unlinkedForm();
                found = form.isNull() ? ImageDrawing::check(stored()) : checkForm(form);
                verified.store(found.outcome == Check::Read);
            } catch (std::bad_alloc const&) {
                found = Check();
            }
        });
        foundKnown.store(true, std::memory_order_release);
        return found;
    }

    QSize size() const
    {
        Check const& found = check();
        if (found.outcome == Check::Read || (found.size.isValid() && PictureLimit::admits(found.size)))
            return found.size;
        return standInSize;
    }

    bool damaged() const { return changed.load() || check().outcome != Check::Read; }

    // Whether a decode of the payload as it lies now takes its checksums
    // again: not when they held at its check and the file it lies in is
    // unchanged since (a save that moved it there compared it whole).
    PngRows::Sums sums(PayloadText const& payload) const
    {
        if (!verified.load())
            return PngRows::Sums::Taken;
        std::shared_ptr<PayloadText::Place const> const place = payload.place();
        if (!place || (place->store && place->store->changed()))
            return PngRows::Sums::Taken;
        return PngRows::Sums::Skipped;
    }

    // How the pixels are read: kept in the PictureCache for the next use;
    // for this use alone, taken from it only when it has them; or for the
    // last use, leaving it without them.
    enum class Use { Kept, Once, Last };

    QImage pixels(Use use = Use::Kept) const
    {
        // Held first: the stored form is set before the pixels are let go.
        if (QImage const picture = held(); !picture.isNull())
            return picture;
        QSize const claimed = size();
        if (!keptEncoded() || !claimed.isValid())
            return QImage();
        auto const decode = [this, &claimed] {
            // Told of with the damage, not as a picture that does not decode.
            if (damaged()) {
                undecodable.store(true);
                return CrossedPlaceholder::image(claimed);
            }
            PayloadText const payload = form();
            QImage decoded = decodePayload(payload, banded ? PngRows::Sums::Taken : sums(payload));
            if (decoded.isNull())
                return standIn(claimed);
            decodes.store(true);
            return decoded;
        };
        if (use == Use::Kept)
            return PictureCache::obtain(key, decode, qint64(claimed.width()) * claimed.height() * 4);
        return PictureCache::pass(key, decode, use == Use::Last);
    }

    // The picture at 1/level of its size, decoded straight at that size,
    // when its whole picture is not at hand (reducing that costs less).
    QImage reducedPixels(int level) const
    {
        if (!held().isNull() || !PictureCache::find(key).isNull() || damaged())
            return QImage();
        QSize const claimed = size();
        if (!keptEncoded() || !claimed.isValid())
            return QImage();
        QByteArray bytes = banded ? banded->streamed() : QByteArray();
        PayloadText const payload = banded ? PayloadText() : stored();
        if (!banded && !payload.decode(&bytes))
            return QImage();
        return StreamedPicture::readReduced(bytes, claimed, level,
                                            banded ? PngRows::Sums::Taken : sums(payload));
    }

    // The picture a thumbnail of size is made from, shrunk to about its
    // size: the whole picture at hand (held, or in the PictureCache) read in
    // place, never copied whole; otherwise reduced as it is decoded, so that
    // a sheet of thumbnails keeps none of the whole pictures (megabytes
    // each) it shows.
    QImage thumbnailPixels(QSize const& size) const
    {
        QSize const claimed = this->size();
        if (size.isEmpty() || !claimed.isValid())
            return pixels();
        int const level = ThumbnailReduction::level(claimed, size);
        if (level >= 2) {
            QImage const whole = held().isNull() ? PictureCache::find(key) : held();
            if (!whole.isNull() && whole.size() == claimed)
                return ThumbnailReduction::reduce(whole, level);
            if (QImage reduced = reducedPixels(level); !reduced.isNull())
                return reduced;
        }
        return ThumbnailReduction::reduce(pixels(), level);
    }

    // The placeholder of a picture that checked but does not decode, at the
    // size it claims, which is told once.
    QImage standIn(QSize const& claimed) const
    {
        if (!undecodable.exchange(true))
            PictureFaults::instance()->report();
        return CrossedPlaceholder::image(claimed);
    }

private:
    mutable QMutex guard;
    // A new picture's pixels until stored, or null.
    mutable QImage image;
    // The encoded form; set once for a new picture, on any thread.
    mutable PayloadText payload;
    // A stored form given as bytes (an import's page), until a payload is
    // asked of it: a payload's link and place cost more than a small
    // picture's own bytes, and the pages of a many-paged file are mostly
    // neither shown nor copied one by one before a save.
    mutable QByteArray unlinked;
};

struct ImageDrawing::Data
{
    struct Thumbnails
    {
        QImage cached;
        QSize cachedSize{-1, -1};
        // The thumbnail before the last change of size or content, shown
        // fitted into the new size while the new one is made on a worker.
        QImage standIn;
    };

    Data() = default;
    Data(Data const& other)
        : content(other.content)
        , kept(other.kept ? std::make_unique<Thumbnails>(*other.kept) : nullptr)
    {
    }

    Thumbnails& thumbnails()
    {
        if (!kept)
            kept = std::make_unique<Thumbnails>();
        return *kept;
    }

    std::shared_ptr<Content const> content;
    // Made with the first thumbnail asked for: the pages of a many-paged
    // file are mostly never shown as one.
    std::unique_ptr<Thumbnails> kept;
};

ImageDrawing::ImageDrawing(QImage image)
    : d(std::make_unique<Data>())
{
    auto content = std::make_shared<Content>();
    content->hold(std::move(image));
    d->content = std::move(content);
}

ImageDrawing::ImageDrawing(PayloadText payload)
    : d(std::make_unique<Data>())
{
    d->content = std::make_shared<Content>(std::move(payload));
}

ImageDrawing::ImageDrawing(QByteArray stored)
    : d(std::make_unique<Data>())
{
    if (stored.isNull())
        d->content = std::make_shared<Content>();
    else
        d->content = std::make_shared<Content>(std::move(stored));
}

ImageDrawing::ImageDrawing(QImage image, PayloadText stored)
    : d(std::make_unique<Data>())
{
    auto content = std::make_shared<Content>(std::move(stored));
    content->storedAs(image);
    d->content = std::move(content);
}

ImageDrawing::ImageDrawing(std::shared_ptr<BandedPicture const> banded)
    : d(std::make_unique<Data>())
{
    auto content = std::make_shared<Content>();
    QSize const size = banded ? banded->size() : QSize();
    content->banded = std::move(banded);
    content->found = Check{Check::Read, size};
    std::call_once(content->checked, [] {});
    content->foundKnown.store(true, std::memory_order_release);
    std::call_once(content->encoded, [] {});
    d->content = std::move(content);
}

ImageDrawing::ImageDrawing(ImageDrawing const& other)
    : Drawing(other)
    , d(std::make_unique<Data>(*other.d))
{
}

ImageDrawing::~ImageDrawing() = default;

ImageDrawing::Check ImageDrawing::check(PayloadText const& payload)
{
    // What is checked here is what a save copies later.
    QByteArray bytes;
    if (!payload.decodeTakingChecksum(&bytes)) {
        Check result;
        result.outcome = Check::NotBase64;
        return result;
    }
    return checkForm(bytes);
}

ImageDrawing::Check ImageDrawing::checkForm(QByteArray const& bytes)
{
    Check result;
    switch (StreamedPicture::check(bytes, &result.size, &result.damagedChunk)) {
    case StreamedPicture::Read:
        result.outcome = Check::Read;
        break;
    case StreamedPicture::TooLarge:
        result.outcome = Check::TooLarge;
        break;
    default:
        result.outcome = Check::Damaged;
        break;
    }
    return result;
}

int ImageDrawing::type() const
{
    return ImageDrawingType;
}

Drawing* ImageDrawing::clone() const
{
    return new ImageDrawing(*this);
}

namespace {

std::function<void()> thumbnailHook;

// The picture fitted into size, centred on transparency.
QImage fittedThumbnail(QImage const& picture, QSize const& size)
{
    QImage thumb(size, QImage::Format_ARGB32_Premultiplied);
    if (thumb.isNull())
        return thumb;
    thumb.fill(Qt::transparent);
    if (!picture.isNull()) {
        QImage const scaled = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        int const x = qRound((size.width() - scaled.width()) / 2.0);
        int const y = qRound((size.height() - scaled.height()) / 2.0);
        QPainter painter(&thumb);
        painter.drawImage(x, y, scaled);
    }
    return thumb;
}

} // namespace

void ImageDrawing::setThumbnailHookForTesting(std::function<void()> hook)
{
    thumbnailHook = std::move(hook);
}

QImage ImageDrawing::makeThumbnail(Content const& content, QSize const& size)
{
    if (thumbnailHook)
        thumbnailHook();
    return fittedThumbnail(content.thumbnailPixels(size), size);
}

QImage ImageDrawing::thumbnail(QSize const& size, QList<unsigned int> const& /*colors*/) const
{
    if (size.width() < 0 || size.height() < 0)
        return QImage();

    Data::Thumbnails& kept = d->thumbnails();
    if (size != kept.cachedSize) {
        kept.cachedSize = size;
        if (!kept.cached.isNull())
            kept.standIn = kept.cached;
        kept.cached = QImage();
    }
    // An empty size gives a null thumbnail, which cannot be painted on.
    if (!kept.cached.isNull() || size.isEmpty())
        return kept.cached;

    std::shared_ptr<Content const> const& content = d->content;
    if (!ThumbnailMaker::isDeferring()) {
        kept.cached = makeThumbnail(*content, size);
        return kept.cached;
    }
    // Made on a worker thread whether or not the picture is at hand: even
    // shrinking a decoded picture takes a pass over all of its pixels, which
    // for a sheet of large pictures held the window up for seconds.
    QImage const made = ThumbnailMaker::instance()->takeMade(
        content->key, 0, size, [content, size] { return makeThumbnail(*content, size); });
    if (made.isNull()) {
        // Scaled once: it is a few thousand pixels.
        if (!kept.standIn.isNull() && kept.standIn.size() != size)
            kept.standIn = fittedThumbnail(kept.standIn, size);
        return kept.standIn;
    }
    kept.cached = made;
    kept.standIn = QImage();
    return made;
}

void ImageDrawing::invalidateThumbnail()
{
    if (!d->kept)
        return;
    if (!d->kept->cached.isNull())
        d->kept->standIn = d->kept->cached;
    d->kept->cached = QImage();
}

void ImageDrawing::changeFrameSize(QSize const& /*newSize*/, KW::FitMode /*fitMode*/)
{
}

void ImageDrawing::add(Drawing const* /*other*/)
{
}

QImage ImageDrawing::image() const
{
    return d->content->pixels();
}

QSize ImageDrawing::size() const
{
    return d->content->size();
}

ImageDrawing::Check const& ImageDrawing::checkPayload() const
{
    return d->content->check();
}

std::function<void()> ImageDrawing::checkJob() const
{
    return [content = d->content] { content->check(); };
}

ImageDrawing::Placeholder ImageDrawing::showsPlaceholder() const
{
    Content const& content = *d->content;
    if (content.undecodable.load())
        return Placeholder::Yes;
    // A new picture's pixels, or a picture found whole once.
    if (content.decodes.load() || !content.held().isNull())
        return Placeholder::No;
    return Placeholder::Unknown;
}

std::function<void()> ImageDrawing::decodeJob() const
{
    return [content = d->content] {
        if (!content->undecodable.load() && !content->decodes.load())
            content->pixels();
    };
}

void ImageDrawing::showAsDamaged()
{
    d->content->changed.store(true);
    d->content->undecodable.store(true);
    PictureCache::remove(d->content->key);
    // A thumbnail made of the picture as it was is not handed over.
    ThumbnailMaker::forget(d->content->key);
    invalidateThumbnail();
}

bool ImageDrawing::isDamaged() const
{
    return d->content->damaged();
}

bool ImageDrawing::sizeKnown() const
{
    return d->content->foundKnown.load(std::memory_order_acquire);
}

PayloadText ImageDrawing::payload() const
{
    return d->content->stored();
}

bool ImageDrawing::isEncoded() const
{
    return d->content->keptEncoded() && d->content->held().isNull();
}

void ImageDrawing::setPayload(PayloadText payload)
{
    auto content = std::make_shared<Content>(std::move(payload));
    Check const known{Check::Read, size()};
    std::call_once(content->checked, [&] { content->found = known; });
    content->foundKnown.store(true, std::memory_order_release);
    // The same pixels: what is cached or still held under the old number is
    // taken along.
    QImage const held = d->content->held();
    if (QImage const cached = held.isNull() ? PictureCache::find(d->content->key) : held;
        !cached.isNull())
        PictureCache::obtain(content->key, [&cached] { return cached; });
    d->content = std::move(content);
}

void ImageDrawing::storeAside() const
{
    QImage const held = d->content->held();
    if (held.isNull())
        return;
    PictureEncoder::start([weak = std::weak_ptr<Content const>(d->content)] {
        // A picture gone meanwhile (an import cancelled) needs no stored form.
        if (std::shared_ptr<Content const> const content = weak.lock()) {
            try {
                content->store();
            } catch (std::bad_alloc const&) {
                // Kept decoded; a save makes the stored form again.
            }
        }
    }, held.sizeInBytes());
}

std::function<QByteArray()> ImageDrawing::storedTextJob() const
{
    return [content = d->content] {
        content->store();
        if (PayloadText const form = content->form(); !form.isNull())
            return form.base64();
        // Not writable whole: as much as the stream gives, as a save always
        // wrote it.
        QByteArray bytes;
        streamPicture(content->held(), &bytes);
        return bytes.toBase64();
    };
}

QByteArray ImageDrawing::storedForm(QImage image)
{
    toEightBits(image);
    QByteArray bytes;
    if (!streamPicture(image, &bytes))
        return QByteArray();
    return bytes;
}

PictureSource ImageDrawing::pictureSource() const
{
    std::shared_ptr<Content const> const& content = d->content;
    // Held first: the stored form is set before the pixels are let go.
    if (QImage const held = content->held(); !held.isNull() || !content->keptEncoded())
        return PictureSource::fromImage(held, content->key);
    return PictureSource::fromDecoder(
        content->size(), content->key, [content] { return content->pixels(); },
        [content](int level) { return content->reducedPixels(level); },
        [content](bool last) { return content->pixels(last ? Content::Use::Last : Content::Use::Once); });
}

void ImageDrawing::draw(QPainter* painter, QSize const& frameSize, QRect const& rect) const
{
    // A picture that no longer decodes shows nothing, as a null one does.
    if (d->content->size().isEmpty())
        return;
    drawPicture(painter, image(), frameSize, rect);
}

QRectF ImageDrawing::placement(QSize const& pictureSize, QSize const& frameSize)
{
    if (pictureSize == frameSize)
        return QRectF(QPointF(0, 0), QSizeF(frameSize));
    QSizeF const target = QSizeF(pictureSize)
                              .scaled(QSizeF(frameSize), Qt::KeepAspectRatio)
                              .expandedTo(QSizeF(1.0, 1.0));
    QPointF const topLeft((frameSize.width() - target.width()) * 0.5,
                          (frameSize.height() - target.height()) * 0.5);
    return QRectF(topLeft, target);
}

void ImageDrawing::drawPicture(QPainter* painter, QImage const& picture, QSize const& frameSize,
                               QRect const& rect)
{
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

    if (!picture.isNull()) {
        if (picture.size() == frameSize) {
            painter->drawImage(rect, picture, rect);
        } else {
            QRectF const targetRect = placement(picture.size(), frameSize);
            QRectF const visible = QRectF(rect).intersected(targetRect);
            if (!visible.isEmpty()) {
                qreal const factor = picture.width() / targetRect.width();
                QRectF const moved = visible.translated(-targetRect.topLeft());
                QRectF const source(moved.x() * factor, moved.y() * factor,
                                    moved.width() * factor, moved.height() * factor);
                painter->drawImage(visible, picture, source);
            }
        }
    }

    painter->restore();
}

} // namespace Model
