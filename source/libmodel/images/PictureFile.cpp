#include "images/PictureFile.h"

#include "files/InputFile.h"
#include "images/PictureLimit.h"
#include "images/PngChunks.h"
#include "media/FfmpegGifDecoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QtEndian>
#include <QFile>
#include <QImageReader>

#include <cstring>

namespace Model {

namespace {

enum class Kind { Unknown, Png, Jpeg, Gif };

Kind kindOf(QByteArray const& start)
{
    if (start.startsWith("\x89PNG\r\n\x1a\n"))
        return Kind::Png;
    if (start.startsWith("\xff\xd8\xff"))
        return Kind::Jpeg;
    if (start.startsWith("GIF87a") || start.startsWith("GIF89a"))
        return Kind::Gif;
    return Kind::Unknown;
}

// The size of a GIF's picture, from its header; an invalid size when it
// tells none.
QSize gifSize(QByteArray const& start)
{
    if (start.size() < 10)
        return QSize();
    auto const word = [&start](int at) {
        return int(uchar(start.at(at))) | (int(uchar(start.at(at + 1))) << 8);
    };
    return QSize(word(6), word(8));
}

} // namespace

struct PictureFile::Data
{
    QString path;
    QFile file; // before the decoders, which read it until they go
    // A PNG's bytes, read whole and decoded from here: what is stored as it
    // is must be what was decoded, whatever happens to the file meanwhile.
    QByteArray png;
    QBuffer pngBytes;
    // The PNG may be stored as its own bytes, unless its picture changes.
    bool pngKeepable = false;
    QByteArray stored;
    bool opened = false;
    Kind kind = Kind::Unknown;
    std::unique_ptr<QImageReader> reader;
    std::unique_ptr<FfmpegGifDecoder> gif;
    int pictures = 0;
    QString refusal;
};

PictureFile::PictureFile(QString const& path)
    : d(std::make_unique<Data>())
{
    d->path = path;
}

PictureFile::~PictureFile() = default;

QByteArray PictureFile::storedForm() const
{
    return d->stored;
}

QString PictureFile::unsupportedMessage(QString const& kind)
{
    if (kind.isEmpty())
        return QCoreApplication::translate("Model::PictureFile",
                                           "Unsupported picture format; this version imports PNG, "
                                           "JPEG and GIF pictures");
    return QCoreApplication::translate("Model::PictureFile",
                                       "Unsupported picture format: %1; this version imports PNG, "
                                       "JPEG and GIF pictures")
        .arg(kind);
}

QString PictureFile::damagedMessage()
{
    return QCoreApplication::translate("Model::PictureFile", "Damaged image data");
}

QString PictureFile::refusal() const
{
    return d->pictures > 0 ? QString() : d->refusal;
}

void PictureFile::open()
{
    d->opened = true;
    d->file.setFileName(d->path);
    if (!InputFile::open(d->file, QIODevice::NotOpen, &d->refusal))
        return;
    QByteArray const start = d->file.peek(16);
    if (start.isEmpty()) {
        d->refusal = damagedMessage();
        return;
    }
    d->kind = kindOf(start);
    QSize size;
    switch (d->kind) {
    case Kind::Unknown: {
        QByteArray const other = QImageReader::imageFormat(&d->file);
        // A reader may take for its kind what does not start as one.
        bool const ours = other == "png" || other == "jpeg" || other == "jpg" || other == "gif";
        d->refusal = ours ? damagedMessage() : unsupportedMessage(QString::fromLatin1(other.toUpper()));
        return;
    }
    case Kind::Gif:
        size = gifSize(start);
        break;
    case Kind::Png:
    case Kind::Jpeg: {
        QIODevice* source = &d->file;
        // Larger than any picture it may hold decoded, a file is not kept.
        if (d->kind == Kind::Png && d->file.size() <= PictureLimit::maximumBytes()) {
            d->png = d->file.readAll();
            d->pngBytes.setBuffer(&d->png);
            d->pngBytes.open(QIODevice::ReadOnly);
            source = &d->pngBytes;
            // 8-bit samples at most: a picture of 16 is kept in 8.
            d->pngKeepable = d->png.size() > 24 && uchar(d->png.at(24)) <= 8
                             && PngChunks::areWhole(d->png);
        }
        d->reader = std::make_unique<QImageReader>(source, d->kind == Kind::Png ? "png" : "jpeg");
        d->reader->setDecideFormatFromContent(false);
        d->reader->setAutoDetectImageFormat(false);
        d->reader->setAutoTransform(true);
        size = d->reader->size();
        break;
    }
    }
    if (size.isEmpty()) {
        d->refusal = damagedMessage();
    } else if (!PictureLimit::admits(size)) {
        d->refusal = PictureLimit::tooLargeMessage(size);
    } else if (d->kind == Kind::Gif) {
        d->gif = std::make_unique<FfmpegGifDecoder>(&d->file, PictureLimit::maximumBytes() / 4);
        if (!d->gif->open())
            d->refusal = damagedMessage();
    }
    if (!d->refusal.isEmpty()) {
        d->gif.reset();
        d->reader.reset();
    }
}

QImage PictureFile::read()
{
    if (!d->opened)
        open();
    QImage image;
    if (d->gif) {
        image = d->gif->nextFrame();
    } else if (d->reader && d->pictures == 0) {
        image = d->reader->read();
        // Without a known colour space there is nothing to convert from.
        bool const converted = !image.isNull() && image.colorSpace().isValid()
                               && image.colorSpace() != QColorSpace::SRgb;
        if (converted)
            image.convertToColorSpace(QColorSpace::SRgb);
        if (!image.isNull() && d->pngKeepable && !converted
            && d->reader->transformation() == QImageIOHandler::TransformationNone) {
            // Made to its size: a stream's buffer would grow to twice it.
            d->stored = QByteArray(4 + d->png.size(), Qt::Uninitialized);
            qToBigEndian<qint32>(1, d->stored.data());
            std::memcpy(d->stored.data() + 4, d->png.constData(), size_t(d->png.size()));
        }
    }
    if (image.isNull()) {
        if (d->pictures == 0 && d->refusal.isEmpty())
            d->refusal = damagedMessage();
        d->gif.reset();
        d->reader.reset();
        d->stored.clear();
        return image;
    }
    ++d->pictures;
    return image;
}

} // namespace Model
