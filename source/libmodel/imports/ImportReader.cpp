#include "imports/ImportReader.h"

#include "audio/AudioLayer.h"
#include "drawings/ImageDrawing.h"
#include "images/BandedPicture.h"
#include "images/PictureFile.h"
#include "imports/ImportReply.h"
#include "imports/StoredForms.h"
#include "memory/SharedBytes.h"

#include <QElapsedTimer>
#include <QIODevice>

#include <algorithm>
#include <deque>
#include <optional>

#include <unordered_map>

namespace Model {

namespace {

bool writeAll(QIODevice& out, QByteArray const& bytes)
{
    return out.write(bytes) == bytes.size();
}

// The reply as it is written: small records gathered into larger writes (a
// GIF's frame is a few records of a few bytes, a many-paged file's progress
// one a page), large ones written as they are, and what was gathered sent
// on at a file's end, and with its progress every so often.
class Reply
{
public:
    explicit Reply(QIODevice& out)
        : m_out(out)
    {
        // Once, and kept between writes: fresh memory is taken from the
        // system a page at a time.
        m_gathered.reserve(2 * gathered);
        m_sent.start();
    }

    bool add(QByteArray const& record)
    {
        if (record.size() >= gathered)
            return flush() && writeAll(m_out, record);
        m_gathered += record;
        return m_gathered.size() < gathered || flush();
    }

    // A file's progress, sent on when it changed and a while has passed.
    bool progress(int file, std::pair<qint64, qint64> const& done)
    {
        if (done == m_progress)
            return true;
        m_progress = done;
        return add(ImportReply::progress(file, done.first, done.second))
               && (m_sent.elapsed() < progressEvery || flush());
    }

    bool fileEnd(int file)
    {
        m_progress = {};
        return add(ImportReply::fileEnd(file)) && flush();
    }

    bool flush()
    {
        m_sent.restart();
        if (m_gathered.isEmpty())
            return true;
        bool const written = writeAll(m_out, m_gathered);
        m_gathered.resize(0);
        return written;
    }

private:
    static constexpr qsizetype gathered = qsizetype(1) << 16;
    static constexpr qint64 progressEvery = 50; // ms

    QIODevice& m_out;
    QByteArray m_gathered;
    QElapsedTimer m_sent;
    std::pair<qint64, qint64> m_progress;
};

// The bands and groups of one file's frames sent so far, by number. Those
// sent are held, so that no other one takes the address of one gone.
class SentBands
{
public:
    // Writes what of the picture was not sent yet, then the frame.
    bool send(int file, BandedPicture const& picture, Reply& out)
    {
        std::vector<quint32> groups;
        groups.reserve(picture.groups().size());
        for (auto const& group : picture.groups()) {
            auto const known = m_groups.find(group.get());
            if (known != m_groups.end()) {
                groups.push_back(known->second);
                continue;
            }
            std::vector<quint32> bands;
            bands.reserve(group->size());
            for (auto const& band : *group) {
                auto found = m_bands.find(band.get());
                if (found == m_bands.end()) {
                    if (!out.add(ImportReply::band(file, *band)))
                        return false;
                    found = m_bands.emplace(band.get(), quint32(m_heldBands.size())).first;
                    m_heldBands.push_back(band);
                }
                bands.push_back(found->second);
            }
            if (!out.add(ImportReply::group(file, bands)))
                return false;
            groups.push_back(quint32(m_heldGroups.size()));
            m_groups.emplace(group.get(), quint32(m_heldGroups.size()));
            m_heldGroups.push_back(group);
        }
        return out.add(ImportReply::frame(file, picture.size(), groups));
    }

private:
    std::unordered_map<void const*, quint32> m_bands;
    std::unordered_map<void const*, quint32> m_groups;
    std::vector<std::shared_ptr<BandedPicture::Band const>> m_heldBands;
    std::vector<std::shared_ptr<BandedPicture::Group const>> m_heldGroups;
};

// The threads that encode a file's pictures besides the one that decodes
// them, each of which cuts a picture in bands, one a thread (ParallelPng),
// as many of them as the threads the reading may keep busy leave beside the
// decoding one, at most two of three bands; none where it may keep only
// that one busy, which then encodes each picture as it hands it over. A
// small picture is encoded at once: handing it over would cost more than its
// encoding.
struct Encoders
{
    int threads = 0;
    int bands = 1;
};
Encoders encodersFor(int threads)
{
    int const beside = threads - 1;
    if (beside < 1)
        return {};
    int const bands = std::min(beside, 3);
    return {std::clamp(beside / bands, 1, 2), bands};
}
// What the pictures in work may hold under the reader's memory limit: a few
// pages of a few megabytes, and no more than an eighth of the limit, so
// that a page that is handed over, decoded while those before it are in
// work, costs no more than a large page read alone (its pixels, its form,
// the file's bytes). A fixed 64 MB made two pages that each fit alone at
// the least limit too much together. A larger page is encoded where it was
// decoded, so that the largest pictures cost no more memory than they did.
qint64 encodedAsideBytes(qint64 memoryBytes)
{
    return std::clamp<qint64>(memoryBytes / 8, 0, qint64(64) << 20);
}
constexpr qint64 encodedAtOnceBytes = qint64(256) << 10;

bool readPicture(int file, QString const& path, Encoders const& encoders, qint64 asideBytes, Reply& out)
{
    PictureFile picture(path);
    SentBands sent;
    // The pictures being encoded aside, made as the first comes, and how
    // far the reading had got at each.
    std::optional<StoredForms> encoding;
    std::deque<std::pair<qint64, qint64>> progressAt;
    // Sends the forms made so far, all of them when told to wait; false
    // when the reply could not be written, or a picture could not be
    // encoded, which is then refused.
    bool damaged = false;
    auto const sendEncoded = [&](bool wait) {
        while (encoding) {
            std::optional<QByteArray> const stored = encoding->take(wait);
            if (!stored)
                return true;
            std::pair<qint64, qint64> const at = progressAt.front();
            progressAt.pop_front();
            if (stored->isEmpty()) {
                damaged = true;
                return false;
            }
            if (!out.add(ImportReply::picture(file, *stored)) || !out.progress(file, at))
                return false;
        }
        return true;
    };
    auto const refuseDamaged = [&] {
        return out.add(ImportReply::refusal(file, PictureFile::damagedMessage())) && out.fileEnd(file);
    };
    for (;;) {
        // A page too large to be handed over is decoded once the pages in
        // work are done: beside them, the largest page the reader reads
        // alone under its limit would not fit.
        if (encoding && encoding->pending() > 0) {
            QSize const next = picture.nextSize();
            if (next.isValid() && !encoding->takes(qint64(next.width()) * next.height() * 4) && !sendEncoded(true))
                return damaged && refuseDamaged();
        }
        QImage image = picture.read();
        if (image.isNull())
            break;
        QByteArray stored = picture.storedForm();
        std::shared_ptr<BandedPicture const> const banded = picture.bandedForm();
        if (stored.isEmpty() && !banded && image.sizeInBytes() > encodedAtOnceBytes) {
            if (!encoding)
                encoding.emplace(encoders.threads, encoders.bands, asideBytes);
            if (encoding->takes(image.sizeInBytes())) {
                progressAt.push_back(picture.progress());
                encoding->add(std::move(image));
                if (!sendEncoded(false))
                    return damaged && refuseDamaged();
                continue;
            }
        }
        // In the order read: those encoded aside go first.
        if (!sendEncoded(true))
            return damaged && refuseDamaged();
        if (banded) {
            if (!sent.send(file, *banded, out) || !out.progress(file, picture.progress()))
                return false;
            continue;
        }
        if (stored.isEmpty())
            stored = ImageDrawing::storedForm(std::move(image));
        if (stored.isEmpty())
            return refuseDamaged();
        if (!out.add(ImportReply::picture(file, stored)) || !out.progress(file, picture.progress()))
            return false;
    }
    // A picture before the end that could not be encoded is what the file
    // is refused for, as when each was encoded before the next was read.
    if (!sendEncoded(true))
        return damaged && refuseDamaged();
    if (QString const refusal = picture.refusal(); !refusal.isEmpty()
        && !out.add(ImportReply::refusal(file, refusal)))
        return false;
    return out.fileEnd(file);
}

} // namespace

bool ImportReader::readPictures(QStringList const& files, QIODevice& device, int threads, qint64 memoryBytes)
{
    Encoders const encoders = encodersFor(threads);
    qint64 const asideBytes = encodedAsideBytes(memoryBytes);
    Reply out(device);
    if (!out.add(ImportReply::header()))
        return false;
    for (int i = 0; i < files.size(); ++i)
        if (!readPicture(i, files.at(i), encoders, asideBytes, out))
            return false;
    return out.flush();
}

bool ImportReader::readSound(QString const& file, QIODevice& device)
{
    Reply out(device);
    if (!out.add(ImportReply::header()))
        return false;
    bool gone = false;
    AudioLayer::FileSound const sound = AudioLayer::readFile(file, [&out, &gone](qint64 doneMs, qint64 totalMs) {
        gone = gone || !out.progress(0, {doneMs, totalMs});
        return !gone;
    });
    if (gone)
        return false;
    if (sound.refusal.isEmpty() && sound.format.sampleFormat() == QAudioFormat::Int16
        && sound.format.channelCount() == 2) {
        if (!out.add(ImportReply::soundFileHead(0, sound.bytes.size())) || !out.add(sound.bytes))
            return false;
        // Samples that are the file's own bytes (a plain WAV's) are not sent
        // again: where they lie is.
        qsizetype const samplesAt = SharedBytes::offsetIn(sound.pcm, sound.bytes);
        int const rate = sound.format.sampleRate();
        if (samplesAt >= 0 ? !out.add(ImportReply::soundInFile(0, samplesAt, sound.pcm.size(), rate, sound.cut))
                           : !out.add(ImportReply::soundHead(0, sound.pcm.size(), rate, sound.cut))
                                 || !out.add(sound.pcm))
            return false;
    } else if (!out.add(ImportReply::refusal(0, sound.refusal.isEmpty() ? AudioLayer::damagedMessage()
                                                                         : sound.refusal))) {
        return false;
    }
    return out.fileEnd(0) && out.flush();
}

} // namespace Model
