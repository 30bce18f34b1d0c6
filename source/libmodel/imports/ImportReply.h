#pragma once

#include "images/BandedPicture.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Model {

// What the import reader (the helper process that reads the user's picture
// and sound files) tells the program, as records in a byte stream: for each
// file in turn, its cells as a scene stores them (a picture's stored form,
// or a GIF frame's bands, each band sent once and then named by its number),
// the sound file's bytes and then its samples (or where they lie in those
// bytes), the reason it was refused in
// the user's words, and how far it got. The writing side makes each record;
// the reading side takes the stream in pieces as it arrives and gives back
// whole records, holding every count and size to what the reader itself
// writes: anything else is a malformed reply, and nothing after it is read.
// A reader taken over by what it reads could still send records each of
// which it might write, ever more of them: the program counts what they
// make it hold as the reader counts it, against the same budgets.
// A large record is read into a buffer of its own, which becomes what it
// holds, uncopied. What a record holds is not decoded here: pictures and
// bands are checked as a scene's payloads are (checkPicture(), checkBand()),
// on whatever thread the caller chooses.
class ImportReply
{
public:
    struct Record
    {
        enum Kind { Picture, Band, Frame, Sound, Refusal, FileEnd, Progress };
        Kind kind = FileEnd;
        int file = 0; // of the files given, from 0
        // Picture: its stored form; Sound: the file's bytes.
        QByteArray bytes;
        // Sound: as decoded, 16-bit stereo samples at the rate, cut at the
        // longest sound a scene keeps when cut says so (AudioLayer checks
        // them as it takes them).
        QByteArray pcm;
        int sampleRate = 0;
        bool cut = false;
        // Band: the band, not yet checked (checkBand()).
        std::shared_ptr<BandedPicture::Band const> band;
        // Frame: the picture, of bands received before; the same one as
        // the frame before when it names the same groups.
        std::shared_ptr<BandedPicture const> banded;
        // Refusal: the reason.
        QString text;
        // Progress: of total, in the reader's own units.
        qint64 done = 0;
        qint64 total = 0;
    };

    // The reply to expect for files of those sizes, as the program finds
    // them: what a file's records make the program hold is held to the
    // budgets the reader keeps for a file of that size, and a file that
    // passes one is refused in the reader's words, what it gave let go of.
    explicit ImportReply(std::vector<qint64> fileBytes);
    ~ImportReply();
    ImportReply(ImportReply const&) = delete;
    ImportReply& operator=(ImportReply const&) = delete;

    // Where the stream's bytes are read from: up to room bytes into the
    // place given, the count read back, 0 (or less) when there are no more
    // for now.
    using Source = std::function<qint64(char* into, qint64 room)>;
    // Takes the next bytes of the stream.
    void feed(QByteArray const& bytes);
    // Takes what the source has to read now, straight into place.
    void feed(Source const& source);
    // Whether next() has a record to give, or a verdict of malformed.
    bool hasNext() const;
    // The next whole record, or none until more bytes come; none once the
    // reply is malformed.
    std::optional<Record> next();
    bool isMalformed() const;
    // The file records come for now: files before it have ended.
    int currentFile() const;
    // Every file has ended, and nothing follows.
    bool isComplete() const;
    // Of a record whose bytes are still arriving: those received and its
    // length; none for none.
    std::pair<qint64, qint64> arriving() const;
    // The sound file's bytes have come, its samples not yet.
    bool hasSoundFile() const;

    // The records as the reader writes them; the stream starts with header().
    static QByteArray header();
    static QByteArray picture(int file, QByteArray const& stored);
    static QByteArray band(int file, BandedPicture::Band const& band);
    // A group of bands, by their numbers (in the order sent, from 0).
    static QByteArray group(int file, std::vector<quint32> const& bands);
    // A frame of the size, of groups by their numbers.
    static QByteArray frame(int file, QSize const& size, std::vector<quint32> const& groups);
    // The sound file's bytes, then its samples.
    static QByteArray sound(int file, QByteArray const& bytes, QByteArray const& pcm, int sampleRate,
                            bool cut);
    static QByteArray soundFile(int file, QByteArray const& bytes);
    // What of the records of the sound file's bytes and of its samples comes
    // before those, for a writer that sends them as they are.
    static QByteArray soundFileHead(int file, qsizetype bytes);
    static QByteArray soundHead(int file, qsizetype pcm, int sampleRate, bool cut);
    // After the sound file's bytes, in place of its samples: where they lie
    // in those bytes, as a plain WAV holds them. The program takes them
    // from the bytes it has, uncopied.
    static QByteArray soundInFile(int file, qsizetype samplesAt, qsizetype samples, int sampleRate, bool cut);
    static QByteArray refusal(int file, QString const& reason);
    static QByteArray fileEnd(int file);
    static QByteArray progress(int file, qint64 done, qint64 total);

    // Whether a picture's stored form checks as a scene's picture does.
    static bool checkPicture(QByteArray const& stored);
    // Whether a band's deflated rows are whole and agree with its sizes and
    // checksums.
    static bool checkBand(BandedPicture::Band const& band);

    // The most of each a file may give.
    static constexpr int mostCells = 30 * 60 * 60;
    static constexpr int mostBandsInAGroup = 1 << 16;
    static constexpr int mostGroupsInAFrame = 1 << 16;
    static constexpr int mostReasonBytes = 4096;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
