#include "images/BandedPng.h"

#include "images/PictureLimit.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <QtEndian>

#include <algorithm>

namespace Model {

namespace {

// About this many bytes of rows to a band: a change re-encodes little, and
// deflate loses little by starting afresh at each band.
constexpr qint64 bandBytes = qint64(1) << 16;
// Bands to a group: a state's table of groups, and a group copied when one
// of its bands changes, each take a kilobyte or so on the largest picture.
constexpr int groupBands = 64;

} // namespace

struct BandedPng::Deflater
{
    // Bands of one colour, at zlib's default level.
    z_stream stream{};
    bool streamReady = false;
    // Other bands, at the fastest level of the library the program
    // inflates with, which deflates a GIF's frames twice as fast as zlib's
    // fastest and a fifth smaller: zlib's was a fifth of a GIF's reading.
    isal_zstream fast{};
    std::vector<uint8_t> levelBuffer;
    std::vector<uchar> raw; // the band's rows as deflated
    QByteArray out;

    Deflater() = default;
    Deflater(Deflater const&) = delete;
    Deflater& operator=(Deflater const&) = delete;
    ~Deflater()
    {
        if (streamReady)
            deflateEnd(&stream);
    }

    // The rows as raw deflate that ends at a byte with the window
    // forgotten, into out: bands are then put together in any
    // combination. False when they could not be deflated.
    bool deflate(bool plain)
    {
        // Stored blocks at worst: a few bytes of each 64 KB, and the
        // headers and the empty block of the flush.
        qsizetype const most = qsizetype(raw.size()) + qsizetype(raw.size() >> 10) + 1024;
        out.resize(most);
        if (!plain) {
            isal_deflate_stateless_init(&fast);
            levelBuffer.resize(ISAL_DEF_LVL1_DEFAULT);
            fast.level = 1;
            fast.level_buf = levelBuffer.data();
            fast.level_buf_size = uint32_t(levelBuffer.size());
            fast.gzip_flag = IGZIP_DEFLATE;
            fast.flush = FULL_FLUSH;
            fast.end_of_stream = 0;
            fast.next_in = raw.data();
            fast.avail_in = uint32_t(raw.size());
            fast.next_out = reinterpret_cast<uint8_t*>(out.data());
            fast.avail_out = uint32_t(out.size());
            if (isal_deflate_stateless(&fast) != COMP_OK || fast.avail_in != 0)
                return false;
            out.resize(out.size() - qsizetype(fast.avail_out));
            return true;
        }
        if (!streamReady) {
            if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
                != Z_OK)
                return false;
            streamReady = true;
        } else if (deflateReset(&stream) != Z_OK) {
            return false;
        }
        stream.next_in = raw.data();
        stream.avail_in = uInt(raw.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        if (::deflate(&stream, Z_FULL_FLUSH) == Z_STREAM_ERROR || stream.avail_in != 0 || stream.avail_out == 0)
            return false;
        out.resize(out.size() - qsizetype(stream.avail_out));
        return true;
    }
};

BandedPng::BandedPng() = default;

BandedPng::~BandedPng() = default;

std::shared_ptr<BandedPicture::Band const> BandedPng::encode(QImage const& picture, int band)
{
    int const width = m_size.width();
    int const top = band * m_rows;
    int const rows = std::min(m_rows, m_size.height() - top);
    qint64 const rowBytes = 1 + qint64(width) * 4;

    QRgb const colour = reinterpret_cast<QRgb const*>(picture.constScanLine(top))[0];
    bool plain = true;
    for (int y = top; y < top + rows && plain; ++y) {
        auto const* const row = reinterpret_cast<QRgb const*>(picture.constScanLine(y));
        plain = std::all_of(row, row + width, [colour](QRgb pixel) { return pixel == colour; });
    }
    if (plain && m_plain && m_plainColour == colour && m_plainRows == rows)
        return m_plain;

    // One deflater for every band: its state is a few hundred kilobytes,
    // which a new one would take afresh for each. The fastest level, as a
    // frame of a pixel encodes its whole band again and a GIF's flat
    // colours lose little to it; but the default for a band of one colour,
    // encoded once and then streamed in every frame it stays in.
    if (!m_deflater)
        m_deflater = std::make_unique<Deflater>();
    std::vector<uchar>& raw = m_deflater->raw;
    raw.resize(static_cast<size_t>(rowBytes * rows));
    for (int y = top; y < top + rows; ++y) {
        // No filter, then red, green, blue and alpha of each pixel: the
        // pixel's word with its red and blue swapped, in memory's order.
        uchar* at = raw.data() + qint64(y - top) * rowBytes;
        *at++ = 0;
        auto const* const row = reinterpret_cast<quint32 const*>(picture.constScanLine(y));
        for (int x = 0; x < width; ++x, at += 4) {
            quint32 const pixel = row[x];
            qToLittleEndian<quint32>((pixel & 0xff00ff00u) | ((pixel >> 16) & 0xffu) | ((pixel & 0xffu) << 16), at);
        }
    }
    // The sums by the vector instructions of the library the program
    // inflates with: zlib's took a tenth of a GIF's reading.
    uint32_t const adler = isal_adler32(1, raw.data(), uint64_t(raw.size()));
    if (!m_deflater->deflate(plain)) {
        m_deflater.reset();
        return nullptr;
    }
    QByteArray const& out = m_deflater->out;
    auto into = std::make_shared<Band>();
    // A copy of its size: the buffer stays for the next band.
    into->deflated = QByteArray(out.constData(), out.size());
    into->adler = quint32(adler);
    into->crc = quint32(crc32_gzip_refl(0, reinterpret_cast<uint8_t const*>(into->deflated.constData()),
                                        uint64_t(into->deflated.size())));
    into->rawSize = rowBytes * rows;
    if (plain) {
        m_plain = into;
        m_plainColour = colour;
        m_plainRows = rows;
    }
    return into;
}

BandedPng::Cost BandedPng::update(QImage const& picture, int first, int last)
{
    Cost cost;
    if (picture.isNull() || picture.format() != QImage::Format_ARGB32)
        return cost;
    if (picture.size() != m_size) {
        m_size = picture.size();
        m_rows = int(std::clamp<qint64>(bandBytes / (1 + qint64(m_size.width()) * 4), 1, m_size.height()));
        m_bandCount = (m_size.height() + m_rows - 1) / m_rows;
        m_groups.clear();
        for (int band = 0; band < m_bandCount; band += groupBands) {
            m_groups.push_back(std::make_shared<Group>(size_t(std::min(groupBands, m_bandCount - band))));
            qint64 const table = BandedPicture::groupTableBytes(qint64(m_groups.back()->size()));
            cost.keptBytes += table;
            cost.recordBytes += table;
        }
        m_unencoded = m_bandCount;
        m_plain.reset();
        first = 0;
        last = m_size.height() - 1;
    }
    first = std::max(first, 0);
    last = std::min(last, m_size.height() - 1);
    qint64 const rowBytes = 1 + qint64(m_size.width()) * 4;
    for (int band = first / m_rows; first <= last && band <= last / m_rows; ++band) {
        std::shared_ptr<Band const> const plainBefore = m_plain;
        std::shared_ptr<Band const> made = encode(picture, band);
        cost.pixelBytes += rowBytes * std::min(m_rows, m_size.height() - band * m_rows);
        std::shared_ptr<Group>& group = m_groups[size_t(band / groupBands)];
        std::shared_ptr<Band const> const& was = (*group)[size_t(band % groupBands)];
        // Rows drawn again as they were (a frame that draws nothing, or
        // puts back what it covered) leave the state as it was: its cell
        // may then hold the one before rather than be a picture of its own.
        if (made && was && (made == was || (made->rawSize == was->rawSize && made->adler == was->adler
                                            && made->deflated == was->deflated))) {
            // The band of one colour kept for reuse is the one the picture
            // holds, sent and counted already.
            if (made == m_plain)
                m_plain = was;
            continue;
        }
        m_snapshot.reset();
        // A band of one colour reused costs nothing more.
        if (made && made != plainBefore) {
            cost.keptBytes += made->deflated.size();
            cost.recordBytes += PictureLimit::bandsHeldBytes(1);
        }
        if (group.use_count() > 1) {
            group = std::make_shared<Group>(*group);
            qint64 const table = BandedPicture::groupTableBytes(qint64(group->size()));
            cost.keptBytes += table;
            cost.recordBytes += table;
        }
        std::shared_ptr<Band const>& at = (*group)[size_t(band % groupBands)];
        m_unencoded += (at ? 0 : -1) + (made ? 0 : 1);
        at = std::move(made);
    }
    return cost;
}

std::shared_ptr<BandedPicture const> BandedPng::snapshot() const
{
    if (m_groups.empty() || m_unencoded > 0)
        return nullptr;
    if (!m_snapshot)
        m_snapshot = std::make_shared<BandedPicture const>(
            m_size, std::vector<std::shared_ptr<Group const>>(m_groups.begin(), m_groups.end()));
    return m_snapshot;
}

} // namespace Model
