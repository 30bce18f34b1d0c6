#include "images/PictureFile.h"

#include "files/InputFile.h"
#include "files/SceneReader.h"
#include "images/BandedPicture.h"
#include "images/BandedPng.h"
#include "images/GifDecoder.h"
#include "images/PictureCut.h"
#include "images/PictureLimit.h"
#include "images/PngChunks.h"
#include "images/TgaFile.h"
#include "images/TiffDirectories.h"
#include "images/TiffPages.h"
#include "scene/LayerItem.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace Model {

namespace {

enum class Kind { Other, Png, Jpeg, Gif };

Kind kindOf(QByteArray const& start)
{
    if (start.startsWith("\x89PNG\r\n\x1a\n"))
        return Kind::Png;
    if (start.startsWith("\xff\xd8\xff"))
        return Kind::Jpeg;
    if (start.startsWith("GIF87a") || start.startsWith("GIF89a"))
        return Kind::Gif;
    return Kind::Other;
}

// The kinds read by their first bytes alone, whatever a reader of another
// kind takes for one of them.
bool ownKind(QByteArray const& format)
{
    return format == "png" || format == "jpeg" || format == "jpg" || format == "gif";
}

// Qt reads them, but not from the bytes alone: a vector picture may name
// other files to draw.
bool refusedKind(QByteArray const& format)
{
    return format == "svg" || format == "svgz";
}

// The formats of Qt's readers that may read a file of none of the program's
// own kinds, the one its name suggests first: a kind with no signature (a
// TGA) is also taken by another's reader (an ICO's) by its first bytes.
QList<QByteArray> readersFor(QString const& path)
{
    QList<QByteArray> formats;
    QList<QByteArray> const supported = PictureFile::formats();
    QByteArray const suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (supported.contains(suffix))
        formats << suffix;
    for (QByteArray const& format : supported)
        if (!formats.contains(format))
            formats << format;
    formats.removeIf(ownKind);
    return formats;
}

// Kinds whose readers take many files for theirs, their first bytes giving
// little to tell them by (a TGA may start as an ICO).
bool weakSignature(QByteArray const& format)
{
    return format == "ico" || format == "cur";
}

// The kinds whose structure tells a file cut short, which their readers
// decode without a word.
std::optional<PictureCut::Kind> cutKind(QByteArray const& format)
{
    if (format == "bmp")
        return PictureCut::Kind::Bmp;
    if (format == "tif" || format == "tiff")
        return PictureCut::Kind::Tiff;
    return std::nullopt;
}

// The name of the first element of an XML file, when it comes early: Qt's
// reader of vector pictures takes any XML for one of them.
QString xmlRoot(QIODevice& file)
{
    QXmlStreamReader xml(file.peek(qint64(16) << 10));
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.name().toString();
    }
    return QString();
}

static_assert(sizeof(LayerItem) + 2 * sizeof(void*) + 2 * sizeof(std::shared_ptr<LayerItem>)
                  <= PictureLimit::heldCellBytes,
              "a cell that holds the one before costs no more than counted");

// A file's name for a kind.
QString kindName(QByteArray const& format)
{
    if (format == "jpg")
        return QStringLiteral("JPEG");
    if (format == "tif")
        return QStringLiteral("TIFF");
    if (format == "svgz")
        return QStringLiteral("SVG");
    return QString::fromLatin1(format.toUpper());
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
    // A TGA made readable (TgaFile), read from here.
    QByteArray tga;
    QBuffer tgaBytes;
    // The PNG may be stored as its own bytes, unless its picture changes.
    bool pngKeepable = false;
    QByteArray stored;
    std::shared_ptr<BandedPicture const> banded;
    bool opened = false;
    Kind kind = Kind::Other;
    std::unique_ptr<QImageReader> reader;
    std::unique_ptr<GifDecoder> gif;
    BandedPng gifFrames;
    QImage first; // read while the reader was chosen
    // The pictures the reader holds, as it tells before it reads: some tell
    // only one once they have read a header.
    int count = 0;
    int pictures = 0;
    QString refusal;
    // Refused once pictures were read: those are refused with it.
    bool damaged = false;

    // A TIFF's pages as its directories were walked, decoded one at a time
    // from the bytes walked.
    std::optional<TiffDirectories> tiff;
    std::unique_ptr<TiffPages> tiffPages;
    int tiffPage = 0;
    // What the pictures read so far take decoded (for a GIF's frames, the
    // areas they changed), and what the frames of a GIF take kept: each
    // within its budget of the file's size.
    qint64 decodedBytes = 0;
    qint64 storedBytes = 0;
    qint64 recordBytes = 0;
    // The file's size as opened: asked of the system for every picture, it
    // would cost a file of thousands of tiny pages more than their pixels.
    qint64 fileBytes = 0;

    void chooseReader();
    bool openTiff();
    QImage nextOfReader();
    QImage nextTiffPage();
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

std::shared_ptr<BandedPicture const> PictureFile::bandedForm() const
{
    return d->banded;
}

QList<QByteArray> PictureFile::formats()
{
    QList<QByteArray> formats = QImageReader::supportedImageFormats();
    formats.removeIf(refusedKind);
    // Read by the system's TIFF library, whatever readers Qt has.
    for (char const* tiff : {"tif", "tiff"})
        if (!formats.contains(tiff))
            formats << tiff;
    return formats;
}

QString PictureFile::unsupportedMessage(QString const& kind)
{
    QStringList kinds;
    for (QByteArray const& format : formats()) {
        QString const name = kindName(format);
        if (!kinds.contains(name))
            kinds << name;
    }
    QString const read = kinds.join(QStringLiteral(", "));
    if (kind.isEmpty())
        return QCoreApplication::translate("Model::PictureFile",
                                           "Unsupported picture format; this version imports "
                                           "pictures of these kinds: %1")
            .arg(read);
    return QCoreApplication::translate("Model::PictureFile",
                                       "Unsupported picture format: %1; this version imports "
                                       "pictures of these kinds: %2")
        .arg(kind, read);
}

QString PictureFile::damagedMessage()
{
    return QCoreApplication::translate("Model::PictureFile", "Damaged image data");
}

QString PictureFile::cutMessage(QString const& kind)
{
    return QCoreApplication::translate("Model::PictureFile", "Damaged %1 file: it ends before its picture data does")
        .arg(kind);
}

QString PictureFile::unsupportedTgaMessage()
{
    return QCoreApplication::translate("Model::PictureFile",
                                       "Unsupported TGA picture: colour-mapped; this version imports TGA "
                                       "pictures of true colour or grey");
}

QString PictureFile::excessiveMessage(QString const& kind)
{
    return QCoreApplication::translate("Model::PictureFile",
                                       "Damaged %1 file: its structure holds far more parts, or names them far "
                                       "more often, than a picture needs")
        .arg(kind);
}

namespace {

// A reason given for some of a file's pages, numbered from 1, of that many.
QString ofPages(QList<int> const& pages, int of, QString const& reason)
{
    QStringList numbers;
    for (int page : pages.first(std::min<qsizetype>(pages.size(), 10)))
        numbers << QString::number(page);
    if (pages.size() > 10)
        numbers << QStringLiteral("…");
    QString const text = pages.size() == 1
                             ? QCoreApplication::translate("Model::PictureFile", "Page %1 of %2: %3")
                             : QCoreApplication::translate("Model::PictureFile", "Pages %1 of %2: %3");
    return text.arg(numbers.join(QStringLiteral(", "))).arg(of).arg(reason);
}

} // namespace

QString PictureFile::pagesTooLargeMessage(QList<int> const& pages, int of, QSize const& size)
{
    if (of == 1)
        return PictureLimit::tooLargeMessage(size);
    return ofPages(pages, of, PictureLimit::tooLargeMessage(size));
}

QString PictureFile::pageDamagedMessage(int page, int of)
{
    return ofPages({page}, of, damagedMessage());
}

QString PictureFile::sceneMessage()
{
    return QCoreApplication::translate("Model::PictureFile", "Not a picture but a scene: open it with Open Scene");
}

QString PictureFile::refusal() const
{
    return d->pictures > 0 && !d->damaged ? QString() : d->refusal;
}

// The first reader of those that may read the file that gives a picture;
// which one can be told only by reading.
void PictureFile::Data::chooseReader()
{
    if (openTiff())
        return;
    bool claimed = false;
    QByteArray const suffix = QFileInfo(path).suffix().toLower().toLatin1();
    for (QByteArray const& format : readersFor(path)) {
        file.seek(0);
        auto candidate = std::make_unique<QImageReader>(&file, format);
        candidate->setDecideFormatFromContent(false);
        candidate->setAutoDetectImageFormat(false);
        candidate->setAutoTransform(true);
        if (!candidate->canRead())
            continue;
        // A file no reader gives a picture of is damaged only if it is of a
        // kind its bytes tell, or its name where they tell little.
        claimed = claimed || !weakSignature(format) || format == suffix;
        // Asked first: once it has read the header for the size, or a
        // picture, a reader of TIFF tells one page.
        int const held = candidate->imageCount();
        QSize const size = candidate->size();
        if (size.isValid() && !PictureLimit::admits(size)) {
            refusal = PictureLimit::tooLargeMessage(size);
            return;
        }
        QImage image = candidate->read();
        if (image.isNull())
            continue;
        if (!PictureLimit::admits(image.size())) {
            refusal = PictureLimit::tooLargeMessage(image.size());
            return;
        }
        // Only a file its reader took can be told cut: one it refused is
        // refused as it always was. Its reader seeks before it reads.
        if (std::optional<PictureCut::Kind> const kind = cutKind(format);
            kind && PictureCut::isCut(file, *kind)) {
            refusal = cutMessage(kindName(format));
            return;
        }
        reader = std::move(candidate);
        first = std::move(image);
        count = held;
        return;
    }
    // A TGA has no signature: its name and its header tell it.
    file.seek(0);
    QByteArray const start = file.peek(18);
    if (suffix == "tga" && PictureCut::looksLikeTga(start) && PictureCut::isCut(file, PictureCut::Kind::Tga)) {
        refusal = cutMessage(kindName(suffix));
        return;
    }
    if (suffix == "tga" && PictureCut::looksLikeTga(start) && formats().contains("tga")) {
        QSize const size(qFromLittleEndian<quint16>(start.constData() + 12),
                         qFromLittleEndian<quint16>(start.constData() + 14));
        if (!PictureLimit::admits(size)) {
            refusal = PictureLimit::tooLargeMessage(size);
            return;
        }
        if (TgaFile::isColourMapped(start)) {
            refusal = unsupportedTgaMessage();
            return;
        }
        tga = TgaFile::readable(file);
        tgaBytes.setBuffer(&tga);
        tgaBytes.open(QIODevice::ReadOnly);
        auto candidate = std::make_unique<QImageReader>(&tgaBytes, "tga");
        candidate->setAutoDetectImageFormat(false);
        QImage image = tga.isEmpty() ? QImage() : candidate->read();
        if (image.isNull()) {
            refusal = damagedMessage();
            return;
        }
        reader = std::move(candidate);
        first = std::move(image);
        count = 1;
        return;
    }
    if (claimed) {
        refusal = damagedMessage();
        return;
    }
    // Only the readers not tried may still tell the kind: a reader of the
    // program's own kinds takes for one of them what does not start as one,
    // and a kind refused is named.
    QString kind;
    for (QByteArray const& format : QImageReader::supportedImageFormats()) {
        if (!ownKind(format) && !refusedKind(format))
            continue;
        file.seek(0);
        QImageReader candidate(&file, format);
        candidate.setAutoDetectImageFormat(false);
        if (candidate.canRead()) {
            QString const root = ownKind(format) ? QString() : xmlRoot(file);
            if (ownKind(format))
                refusal = damagedMessage();
            else if (root == QLatin1String("kw"))
                refusal = sceneMessage();
            // (A compressed one is taken as it is named.)
            else if (root == QLatin1String("svg") || start.startsWith("\x1f\x8b"))
                kind = kindName(format);
            break;
        }
    }
    if (refusal.isEmpty())
        refusal = unsupportedMessage(kind);
}

// A TIFF: its directories walked and checked first, then its pages decoded
// in turn from the same bytes, mapped where the file can be (a read whole
// file's copy cost an honest file of large pages a third of its reading;
// a file changed meanwhile costs the reader at most its limits). False for
// a file of another kind.
bool PictureFile::Data::openTiff()
{
    file.seek(0);
    if (!TiffDirectories::isTiff(file.peek(4)))
        return false;
    QByteArray bytes;
    if (uchar const* mapped = file.map(0, file.size()))
        bytes = QByteArray::fromRawData(reinterpret_cast<char const*>(mapped), qsizetype(file.size()));
    else
        bytes = file.readAll();
    QBuffer walkedBytes;
    walkedBytes.setData(bytes);
    walkedBytes.open(QIODevice::ReadOnly);
    TiffDirectories walked = TiffDirectories::walk(walkedBytes);
    switch (walked.verdict) {
    // No page at all.
    case TiffDirectories::Verdict::Unknown:
        refusal = damagedMessage();
        return true;
    case TiffDirectories::Verdict::Cut:
        refusal = cutMessage(QStringLiteral("TIFF"));
        return true;
    case TiffDirectories::Verdict::Excessive:
        refusal = excessiveMessage(QStringLiteral("TIFF"));
        return true;
    case TiffDirectories::Verdict::Whole:
        break;
    }
    // No layer holds more cells than a scene may give one.
    if (walked.pages.size() > SceneReader::maximumFrames)
        walked.pages.resize(SceneReader::maximumFrames);
    QList<int> tooLarge;
    QSize largest;
    qint64 decoded = 0;
    for (qsizetype i = 0; i < walked.pages.size(); ++i) {
        QSize const size = walked.pages.at(i).size;
        if (!size.isValid())
            continue;
        if (!PictureLimit::admits(size)) {
            tooLarge << int(i + 1);
            if (!largest.isValid())
                largest = size;
        } else {
            decoded += qint64(size.width()) * size.height() * 4;
        }
    }
    if (!tooLarge.isEmpty()) {
        refusal = pagesTooLargeMessage(tooLarge, int(walked.pages.size()), largest);
        return true;
    }
    if (decoded > PictureLimit::decodedBudget(file.size())) {
        refusal = PictureLimit::decodedTooLargeMessage(decoded, file.size(), PictureLimit::decodedBudget(file.size()));
        return true;
    }
    tiff = std::move(walked);
    tiffPages = std::make_unique<TiffPages>(bytes);
    return true;
}

QImage PictureFile::Data::nextTiffPage()
{
    if (tiffPage >= tiff->pages.size())
        return QImage();
    int const number = ++tiffPage;
    QSize size;
    QImage image;
    // The library follows the chain as the walk did: a page elsewhere is
    // not the page checked.
    if (tiffPages->nextPage() && tiffPages->directory() == tiff->pages.at(number - 1).directory) {
        // A page whose directory gives its size in a way not followed above.
        size = tiffPages->size();
        if (size.isValid() && PictureLimit::admits(size))
            image = tiffPages->read();
    }
    if (size.isValid() && !PictureLimit::admits(size)) {
        refusal = pagesTooLargeMessage({number}, int(tiff->pages.size()), size);
        damaged = true;
        return QImage();
    }
    // The pages before it are not the whole file; the first is told as any
    // picture that does not decode.
    if (image.isNull() && number > 1) {
        refusal = pageDamagedMessage(number, int(tiff->pages.size()));
        damaged = true;
    }
    return image;
}

// The reader's next picture, as many as the file holds: readers of a single
// picture give the same one to every read.
QImage PictureFile::Data::nextOfReader()
{
    if (!first.isNull())
        return std::exchange(first, QImage());
    if (reader->supportsAnimation()) {
        if (reader->imageCount() > 0 && pictures >= reader->imageCount())
            return QImage();
    } else if (pictures >= count || !reader->jumpToNextImage()) {
        return QImage();
    }
    QImage image = reader->read();
    if (!image.isNull() && !PictureLimit::admits(image.size()))
        return QImage();
    return image;
}

QSize PictureFile::nextSize() const
{
    if (!d->tiffPages || d->tiffPage >= d->tiff->pages.size() || d->pictures >= SceneReader::maximumFrames)
        return QSize();
    return d->tiff->pages.at(d->tiffPage).size;
}

std::pair<qint64, qint64> PictureFile::progress() const
{
    if (d->tiff)
        return {d->tiffPage, qMax<qint64>(1, d->tiff->pages.size())};
    qint64 const size = d->file.isOpen() ? d->file.size() : 0;
    return {qBound<qint64>(0, d->file.isOpen() ? d->file.pos() : 0, size), qMax<qint64>(1, size)};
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
    d->fileBytes = d->file.size();
    QSize size;
    switch (d->kind) {
    case Kind::Other:
        d->chooseReader();
        return;
    case Kind::Gif:
        d->gif = std::make_unique<GifDecoder>(&d->file);
        if (d->gif->open())
            size = d->gif->size();
        break;
    case Kind::Png:
    case Kind::Jpeg: {
        QIODevice* source = &d->file;
        if (d->kind == Kind::Png) {
            // Read whole and walked before any reader sees it: a reader
            // allocates what a chunk claims, and a few bytes may claim
            // gigabytes. What is stored as it is must also be what was
            // decoded, whatever happens to the file meanwhile.
            if (d->file.size() > PictureLimit::maximumFileBytes()) {
                d->refusal = PictureLimit::fileTooLargeMessage(d->file.size());
                return;
            }
            d->png = d->file.readAll();
            PngChunks::Header header;
            bool const sound = PngChunks::check(d->png, &header);
            if (header.size.isValid() && !PictureLimit::admits(header.size)) {
                d->refusal = PictureLimit::tooLargeMessage(header.size);
                return;
            }
            // A damaged optional chunk is skipped by the reader, as it always
            // was; the bytes are then not kept as they are.
            if (!sound && !header.optionalOnly) {
                d->refusal = damagedMessage();
                return;
            }
            d->pngBytes.setBuffer(&d->png);
            d->pngBytes.open(QIODevice::ReadOnly);
            source = &d->pngBytes;
            // 8-bit samples at most: a picture of 16 is kept in 8.
            d->pngKeepable = sound && header.bitDepth <= 8 && header.end == d->png.size();
        }
        if (d->kind == Kind::Jpeg && PictureCut::isExcessive(d->file, PictureCut::Kind::Jpeg)) {
            d->refusal = excessiveMessage(QStringLiteral("JPEG"));
            return;
        }
        if (d->kind == Kind::Jpeg && PictureCut::isDamaged(d->file, PictureCut::Kind::Jpeg)) {
            d->refusal = damagedMessage();
            return;
        }
        d->reader = std::make_unique<QImageReader>(source, d->kind == Kind::Png ? "png" : "jpeg");
        d->reader->setDecideFormatFromContent(false);
        d->reader->setAutoDetectImageFormat(false);
        d->reader->setAutoTransform(true);
        size = d->reader->size();
        break;
    }
    }
    if (size.isEmpty())
        d->refusal = damagedMessage();
    else if (!PictureLimit::admits(size))
        d->refusal = PictureLimit::tooLargeMessage(size);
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
    // What a GIF's frame takes: its pixels encoded again, and kept.
    BandedPng::Cost frameCost;
    // No layer holds more cells than a scene may give one.
    bool const room = d->pictures < SceneReader::maximumFrames;
    if (room && d->gif) {
        image = d->gif->nextFrame();
        if (!image.isNull()) {
            QRect const changed = d->gif->changed();
            frameCost = d->gifFrames.update(image, changed.top(), changed.bottom());
            std::shared_ptr<BandedPicture const> const before = std::exchange(d->banded, d->gifFrames.snapshot());
            // Kept whole when it could not be kept as bands; a frame that
            // changed nothing holds the one before, table and all.
            if (!d->banded) {
                frameCost.keptBytes += image.sizeInBytes();
                frameCost.recordBytes += PictureLimit::pictureCellBytes;
            } else if (d->banded != before) {
                frameCost.keptBytes += d->banded->tableBytes();
                frameCost.recordBytes += d->banded->tableBytes() + PictureLimit::pictureCellBytes;
            } else {
                frameCost.recordBytes += PictureLimit::heldCellBytes;
            }
            // Encoding the rows it changed, or going over more of the
            // picture than those, whichever costs more.
            frameCost.pixelBytes = std::max(frameCost.pixelBytes, d->gif->passedOver());
        } else if (d->gif->isCut()) {
            d->refusal = cutMessage(QStringLiteral("GIF"));
            d->damaged = true;
        }
    }
    else if (room && d->tiffPages)
        image = d->nextTiffPage();
    else if (room && d->reader && d->kind == Kind::Other)
        image = d->nextOfReader();
    else if (room && d->reader && d->pictures == 0) {
        image = d->reader->read();
        // Only a picture its reader gave can be told cut: one it refused is
        // refused as it always was.
        if (!image.isNull() && d->kind == Kind::Jpeg && PictureCut::isCut(d->file, PictureCut::Kind::Jpeg)) {
            d->refusal = cutMessage(QStringLiteral("JPEG"));
            image = QImage();
        }
    }
    // Without a known colour space there is nothing to convert from.
    bool const converted = !image.isNull() && d->kind != Kind::Gif && image.colorSpace().isValid()
                           && image.colorSpace() != QColorSpace::SRgb;
    if (converted)
        image.convertToColorSpace(QColorSpace::SRgb);
    if (!image.isNull() && d->pngKeepable && !converted && d->pictures == 0
        && d->reader->transformation() == QImageIOHandler::TransformationNone) {
        // Made to its size: a stream's buffer would grow to twice it.
        d->stored = QByteArray(4 + d->png.size(), Qt::Uninitialized);
        qToBigEndian<qint32>(1, d->stored.data());
        std::memcpy(d->stored.data() + 4, d->png.constData(), size_t(d->png.size()));
    }
    if (!image.isNull()) {
        // A GIF's frame decodes the area it changed, and is kept as the
        // stored form of that area; the other pictures are kept decoded.
        d->decodedBytes += d->gif ? frameCost.pixelBytes : qint64(image.width()) * image.height() * 4;
        d->storedBytes += frameCost.keptBytes;
        d->recordBytes += frameCost.recordBytes;
        std::pair<qint64, qint64> const passed[] = {
            {d->decodedBytes, PictureLimit::decodedBudget(d->fileBytes)},
            {d->storedBytes, PictureLimit::storedBudget(d->fileBytes)},
            {d->recordBytes, PictureLimit::recordBudget(d->fileBytes)}};
        auto const over = std::find_if(std::begin(passed), std::end(passed),
                                       [](auto const& taken) { return taken.first > taken.second; });
        if (over != std::end(passed)) {
            d->refusal = PictureLimit::decodedTooLargeMessage(over->first, d->fileBytes, over->second);
            d->damaged = true;
            image = QImage();
        }
    }
    if (image.isNull()) {
        if (d->pictures == 0 && d->refusal.isEmpty())
            d->refusal = damagedMessage();
        d->gif.reset();
        d->reader.reset();
        d->tiffPages.reset();
        d->stored.clear();
        d->banded.reset();
        return image;
    }
    ++d->pictures;
    return image;
}

} // namespace Model
