// libFuzzer target for the decoders of pictures and the import reader's
// reply: a GIF's frames as an
// import composes them, each also in the stored form it is kept in (which
// must read back as exactly that frame), a PNG as a scene's picture (its
// chunks walked, then decoded whole and straight at half its size), and
// the structure of any file as an import follows it to tell one cut short
// or far larger than its picture (a TIFF's directories, a JPEG's markers,
// a BMP's or a TGA's coded rows, a WAV's chunks, an MP3's frames and the
// tags after them), and any file as an import reads it (JPEG, BMP and TGA
// through Qt's readers, TIFF through the system's TIFF library), what the
// import reader sends of it (which must
// read back whole, every cell checking as a scene's payload), and any input
// that starts as a reply as the program reads one. Any input must end
// without a sanitizer report, a crash or a hang.
#include "audio/SoundCut.h"
#include "images/BandedPng.h"
#include "images/GifDecoder.h"
#include "images/PictureCut.h"
#include "images/PictureFile.h"
#include "images/PictureLimit.h"
#include "images/PngReduction.h"
#include "images/PngRows.h"
#include "images/StreamedPicture.h"
#include "images/TgaFile.h"
#include "images/TiffDirectories.h"
#include "imports/ImportProcess.h"
#include "imports/ImportReader.h"
#include "imports/ImportReply.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QDataStream>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// Pictures of more pixels are left out: their cost is the size's, bounded
// elsewhere, and would only slow the search.
constexpr qint64 mostPixels = qint64(1) << 20;
// Frames of one GIF looked at.
constexpr int mostFrames = 64;

void fail(char const* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void gif(QByteArray const& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Model::GifDecoder decoder(&buffer);
    if (!decoder.open() || qint64(decoder.size().width()) * decoder.size().height() > mostPixels)
        return;
    Model::BandedPng stored;
    for (int i = 0; i < mostFrames; ++i) {
        QImage const frame = decoder.nextFrame();
        if (frame.isNull())
            return;
        QRect const changed = decoder.changed();
        if (frame.size() != decoder.size() || (!changed.isEmpty() && !frame.rect().contains(changed)))
            fail("a frame of another size, or a change outside it");
        stored.update(frame, changed.top(), changed.bottom());
        std::shared_ptr<Model::BandedPicture const> const banded = stored.snapshot();
        if (!banded)
            fail("a frame not kept as bands");
        QByteArray const form = banded->streamed();
        QSize claimed;
        if (Model::StreamedPicture::check(form, &claimed) != Model::StreamedPicture::Read || claimed != frame.size())
            fail("a stored frame does not check");
        QDataStream in(form);
        QImage back;
        if (Model::StreamedPicture::read(in, &back) != Model::StreamedPicture::Read
            || back.convertToFormat(QImage::Format_ARGB32) != frame)
            fail("a stored frame reads back otherwise");
    }
}

void png(QByteArray const& bytes)
{
    QByteArray const streamed = QByteArray("\0\0\0\1", 4) + bytes;
    QSize size;
    if (Model::StreamedPicture::check(streamed, &size) != Model::StreamedPicture::Read || !size.isValid()
        || qint64(size.width()) * size.height() > mostPixels)
        return;
    QDataStream in(streamed);
    QImage whole;
    Model::StreamedPicture::read(in, &whole);
    QImage const reduced = Model::PngReduction::read(bytes, size, 2);
    if (!reduced.isNull() && reduced.size() != QSize((size.width() + 1) / 2, (size.height() + 1) / 2))
        fail("a reduced picture of another size");
    // Bytes trusted as checked before, whatever they hold.
    QImage const trusted = Model::PngRows::decode(bytes, size, Model::PngRows::Sums::Skipped);
    if (!trusted.isNull() && trusted.size() != size)
        fail("a picture read without its sums of another size");
    Model::PngRows::reduce(bytes, size, 3, Model::PngRows::Sums::Skipped);
}

void structure(QByteArray const& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    using Kind = Model::PictureCut::Kind;
    for (Kind const kind : {Kind::Jpeg, Kind::Bmp, Kind::Tiff, Kind::Tga}) {
        Model::PictureCut::isCut(buffer, kind);
        if (buffer.pos() != 0)
            fail("a picture's structure left the file elsewhere than at its start");
    }
    Model::PictureCut::isExcessive(buffer, Kind::Jpeg);
    Model::TiffDirectories const tiff = Model::TiffDirectories::walk(buffer);
    if (tiff.verdict == Model::TiffDirectories::Verdict::Whole && tiff.pages.isEmpty())
        fail("a whole TIFF of no page");
    Model::TgaFile::readable(buffer);
    if (buffer.pos() != 0)
        fail("a picture's structure left the file elsewhere than at its start");
    Model::SoundCut::isCut(bytes);
    Model::SoundCut::decodedWhole(bytes, 0);
    Model::SoundCut::decodedWhole(bytes, qint64(1) << 40);
}

// The file as an import reads it, named as a file of the kind it starts as
// (a TGA has no signature: its name tells it), a few of its pictures.
void imported(QByteArray const& bytes)
{
    static QString const folder = QDir::tempPath() + QStringLiteral("/fuzz_pictures.%1").arg(getpid());
    QDir().mkpath(folder);
    QString const path = folder + (bytes.startsWith("BM") ? "/in.bmp" : Model::TiffDirectories::isTiff(bytes) ? "/in.tif"
                                   : bytes.startsWith("\xff\xd8") ? "/in.jpg" : "/in.tga");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return;
    file.close();
    Model::PictureFile picture(path);
    for (int i = 0; i < mostFrames; ++i) {
        QImage const image = picture.read();
        if (image.isNull())
            break;
        if (qint64(image.width()) * image.height() > Model::PictureLimit::maximumBytes() / 4)
            fail("a picture larger than the limit");
    }
    // As the import reader sends it, which the program must take whole: its
    // pictures encoded on the reading thread, or on two threads of three
    // bands beside it, by the input's length, with the room that the
    // smallest memory limit or the largest leaves them.
    QBuffer sent;
    sent.open(QIODevice::WriteOnly);
    qint64 const memory = bytes.size() % 4 < 2 ? Model::ImportProcess::leastMemoryBytes : qint64(1) << 30;
    if (!Model::ImportReader::readPictures({path}, sent, bytes.size() % 2 ? 1 : 7, memory))
        fail("a reply not written");
    Model::ImportReply reply({bytes.size()});
    reply.feed(sent.data());
    while (std::optional<Model::ImportReply::Record> record = reply.next()) {
        if (record->kind == Model::ImportReply::Record::Picture && !Model::ImportReply::checkPicture(record->bytes))
            fail("a picture sent that does not check");
        if (record->kind == Model::ImportReply::Record::Band && !Model::ImportReply::checkBand(*record->band))
            fail("a band sent that does not check");
    }
    if (!reply.isComplete())
        fail("a reply that does not read back whole");
}

// Any bytes as a reply of the import reader for two files, in two pieces;
// what it gives is checked as the program checks it.
void reply(QByteArray const& bytes)
{
    Model::ImportReply reply({0, 0});
    for (QByteArray const& piece : {bytes.left(bytes.size() / 2), bytes.mid(bytes.size() / 2)}) {
        reply.feed(piece);
        while (std::optional<Model::ImportReply::Record> record = reply.next()) {
            if (record->kind == Model::ImportReply::Record::Picture)
                Model::ImportReply::checkPicture(record->bytes);
            else if (record->kind == Model::ImportReply::Record::Band)
                Model::ImportReply::checkBand(*record->band);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Damaged pictures make the image readers complain.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
    static int argc = 1;
    static char name[] = "fuzz_pictures";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    Model::PictureLimit::setReaderLimit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    QByteArray const bytes(reinterpret_cast<char const*>(data), qsizetype(size));
    if (bytes.startsWith(Model::ImportReply::header())) {
        reply(bytes);
        return 0;
    }
    if (bytes.startsWith("GIF")) {
        gif(bytes);
    } else {
        png(bytes);
        if (!bytes.startsWith("\x89PNG") && !bytes.startsWith("RIFF") && !bytes.startsWith("ID3")
            && !bytes.startsWith("\xff\xfb"))
            imported(bytes);
    }
    structure(bytes);
    return 0;
}
