#include "imports/ImportReader.h"

#include "audio/AudioLayer.h"
#include "drawings/ImageDrawing.h"
#include "images/BandedPicture.h"
#include "images/PictureFile.h"
#include "imports/ImportReply.h"

#include <QIODevice>

#include <unordered_map>

namespace Model {

namespace {

bool writeAll(QIODevice& out, QByteArray const& bytes)
{
    return out.write(bytes) == bytes.size();
}

// The bands and groups of one file's frames sent so far, by number. Those
// sent are held, so that no other one takes the address of one gone.
class SentBands
{
public:
    // Writes what of the picture was not sent yet, then the frame.
    bool send(int file, BandedPicture const& picture, QIODevice& out)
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
                    if (!writeAll(out, ImportReply::band(file, *band)))
                        return false;
                    found = m_bands.emplace(band.get(), quint32(m_heldBands.size())).first;
                    m_heldBands.push_back(band);
                }
                bands.push_back(found->second);
            }
            if (!writeAll(out, ImportReply::group(file, bands)))
                return false;
            groups.push_back(quint32(m_heldGroups.size()));
            m_groups.emplace(group.get(), quint32(m_heldGroups.size()));
            m_heldGroups.push_back(group);
        }
        return writeAll(out, ImportReply::frame(file, picture.size(), groups));
    }

private:
    std::unordered_map<void const*, quint32> m_bands;
    std::unordered_map<void const*, quint32> m_groups;
    std::vector<std::shared_ptr<BandedPicture::Band const>> m_heldBands;
    std::vector<std::shared_ptr<BandedPicture::Group const>> m_heldGroups;
};

bool readPicture(int file, QString const& path, QIODevice& out)
{
    PictureFile picture(path);
    SentBands sent;
    for (;;) {
        QImage const image = picture.read();
        if (image.isNull())
            break;
        if (std::shared_ptr<BandedPicture const> const banded = picture.bandedForm()) {
            if (!sent.send(file, *banded, out))
                return false;
            continue;
        }
        QByteArray stored = picture.storedForm();
        if (stored.isEmpty())
            stored = ImageDrawing::storedForm(image);
        if (stored.isEmpty())
            return writeAll(out, ImportReply::refusal(file, PictureFile::damagedMessage()))
                   && writeAll(out, ImportReply::fileEnd(file));
        if (!writeAll(out, ImportReply::picture(file, stored)))
            return false;
    }
    if (QString const refusal = picture.refusal(); !refusal.isEmpty()
        && !writeAll(out, ImportReply::refusal(file, refusal)))
        return false;
    return writeAll(out, ImportReply::fileEnd(file));
}

} // namespace

bool ImportReader::readPictures(QStringList const& files, QIODevice& out)
{
    if (!writeAll(out, ImportReply::header()))
        return false;
    for (int i = 0; i < files.size(); ++i)
        if (!readPicture(i, files.at(i), out))
            return false;
    return true;
}

bool ImportReader::readSound(QString const& file, QIODevice& out)
{
    if (!writeAll(out, ImportReply::header()))
        return false;
    AudioLayer::FileSound const sound = AudioLayer::readFile(file);
    if (sound.refusal.isEmpty() && sound.format.sampleFormat() == QAudioFormat::Int16
        && sound.format.channelCount() == 2) {
        if (!writeAll(out, ImportReply::soundHead(0, sound.bytes.size(), sound.pcm.size(),
                                                  sound.format.sampleRate(), sound.cut))
            || !writeAll(out, sound.bytes) || !writeAll(out, sound.pcm))
            return false;
    } else if (!writeAll(out, ImportReply::refusal(0, sound.refusal.isEmpty() ? AudioLayer::damagedMessage()
                                                                                 : sound.refusal))) {
        return false;
    }
    return writeAll(out, ImportReply::fileEnd(0));
}

} // namespace Model
