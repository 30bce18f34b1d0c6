#include "images/TiffDirectories.h"

#include "files/SceneReader.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <utility>

namespace Model {

namespace {

QByteArray readAt(QIODevice& device, qint64 at, qint64 length)
{
    if (at < 0 || length < 0 || at >= device.size() || !device.seek(at))
        return QByteArray();
    return device.read(std::min(length, device.size() - at));
}

// Bytes a value of the type takes; 0 for a type no reader knows.
int typeBytes(int type)
{
    switch (type) {
    case 1: case 2: case 6: case 7:
        return 1;
    case 3: case 8:
        return 2;
    case 4: case 9: case 11: case 13:
        return 4;
    case 5: case 10: case 12: case 16: case 17: case 18:
        return 8;
    default:
        return 0;
    }
}

constexpr int mostEntries = 65535;
constexpr quint64 mostValues = quint64(1) << 20;

class Walk
{
public:
    explicit Walk(QIODevice& device, TiffDirectories& result)
        : m_device(device)
        , m_result(result)
        , m_size(device.size())
        // What an honest file reads: every directory and array once, and
        // each no larger than the file. Slack for the smallest files.
        , m_ownBudget(m_size + (qint64(64) << 10))
        , m_decoderBudget(2 * m_size + (qint64(1) << 20))
    {
    }

    TiffDirectories::Verdict run();

private:
    quint64 unsignedAt(char const* at, int bytes) const
    {
        bool const little = m_result.little;
        switch (bytes) {
        case 1:
            return uchar(*at);
        case 2:
            return little ? qFromLittleEndian<quint16>(at) : qFromBigEndian<quint16>(at);
        case 4:
            return little ? qFromLittleEndian<quint32>(at) : qFromBigEndian<quint32>(at);
        default:
            return little ? qFromLittleEndian<quint64>(at) : qFromBigEndian<quint64>(at);
        }
    }

    // The bytes read, within the walk's own budget; false past it.
    bool read(qint64 at, qint64 length, QByteArray* bytes)
    {
        m_ownRead += length;
        if (m_ownRead > m_ownBudget)
            return false;
        *bytes = readAt(m_device, at, length);
        return true;
    }

    // Index into m_arrays of the values of an entry of offsets or counts,
    // read once for every place and length: -1 when there are none, -2 when
    // they lie past the end, -3 past the budget.
    qsizetype values(char const* entry);

    QIODevice& m_device;
    TiffDirectories& m_result;
    qint64 const m_size;
    qint64 const m_ownBudget;
    qint64 const m_decoderBudget;
    qint64 m_ownRead = 0;
    qint64 m_decoderRead = 0;
    int m_offsetBytes = 4;
    QList<QList<quint64>> m_arrays;
    // By where they lie, and their count and type.
    QHash<std::pair<quint64, quint64>, qsizetype> m_arrayAt;
    // Pairs of arrays of offsets and counts found within the file.
    QSet<std::pair<qsizetype, qsizetype>> m_checked;
};

qsizetype Walk::values(char const* entry)
{
    int const type = int(unsignedAt(entry + 2, 2));
    quint64 const count = unsignedAt(entry + 4, m_offsetBytes);
    int const width = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
    if (width == 0 || count == 0 || count > mostValues)
        return -1;
    qint64 const bytes = qint64(count) * width;
    char const* const field = entry + 4 + m_offsetBytes;
    quint64 const at = bytes <= m_offsetBytes ? quint64(field - entry) : unsignedAt(field, m_offsetBytes);
    auto const key = std::make_pair(at, count << 8 | quint64(type));
    if (bytes > m_offsetBytes) {
        if (auto const found = m_arrayAt.constFind(key); found != m_arrayAt.constEnd())
            return *found;
    }
    QByteArray held;
    if (bytes <= m_offsetBytes)
        held = QByteArray(field, qsizetype(bytes));
    else if (!read(qint64(at), bytes, &held))
        return -3;
    if (held.size() < bytes)
        return -2;
    QList<quint64> list;
    list.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i)
        list << unsignedAt(held.constData() + i * width, width);
    m_arrays << std::move(list);
    if (bytes > m_offsetBytes)
        m_arrayAt.insert(key, m_arrays.size() - 1);
    return m_arrays.size() - 1;
}

TiffDirectories::Verdict Walk::run()
{
    using Verdict = TiffDirectories::Verdict;
    QByteArray const header = readAt(m_device, 0, 16);
    if (!TiffDirectories::isTiff(header))
        return Verdict::Unknown;
    bool const big = header.at(2) == '+' || header.at(3) == '+';
    m_result.big = big;
    m_result.little = header.startsWith("II");
    if (header.size() < (big ? 16 : 8))
        return Verdict::Cut;
    int const countBytes = big ? 8 : 2;
    m_offsetBytes = big ? 8 : 4;
    int const entryBytes = big ? 20 : 12;

    QSet<quint64> seen;
    quint64 directory = unsignedAt(header.constData() + (big ? 8 : 4), m_offsetBytes);
    // No page at all: the reader's to refuse.
    if (directory == 0)
        return Verdict::Unknown;
    if (directory >= quint64(m_size))
        return Verdict::Cut;
    // A directory met again, or one past the end, ends the chain as the
    // decoder ends it: the pages before it are whole.
    while (directory != 0 && directory < quint64(m_size) && !seen.contains(directory)) {
        if (seen.size() > SceneReader::maximumFrames)
            break;
        seen.insert(directory);
        QByteArray countField;
        if (!read(qint64(directory), countBytes, &countField))
            return Verdict::Excessive;
        if (countField.size() < countBytes)
            return Verdict::Cut;
        quint64 const entries = unsignedAt(countField.constData(), countBytes);
        // More than a directory of classic TIFF can hold: none of BigTIFF's
        // writers makes one, and a reader told of it walks the chain to it
        // again for every page before.
        if (entries > mostEntries)
            return Verdict::Excessive;
        qint64 const length = qint64(entries) * entryBytes + m_offsetBytes;
        QByteArray entriesField;
        if (!read(qint64(directory) + countBytes, length, &entriesField))
            return Verdict::Excessive;
        if (entriesField.size() < length)
            return Verdict::Cut;
        m_decoderRead += length;
        TiffDirectories::Page page;
        page.directory = qint64(directory);
        qsizetype offsets = -1;
        qsizetype counts = -1;
        int width = 0;
        int height = 0;
        for (quint64 i = 0; i < entries; ++i) {
            char const* const entry = entriesField.constData() + i * entryBytes;
            int const tag = int(unsignedAt(entry, 2));
            int const type = int(unsignedAt(entry + 2, 2));
            quint64 const count = unsignedAt(entry + 4, m_offsetBytes);
            // A decoder reads every array of every page, also one shared
            // with other pages or named again.
            quint64 const bytes = count > quint64(m_size) ? quint64(m_size) : count * quint64(typeBytes(type));
            if (bytes > quint64(m_offsetBytes))
                m_decoderRead += qint64(std::min<quint64>(bytes, quint64(m_size)));
            if (m_decoderRead > m_decoderBudget)
                return Verdict::Excessive;
            if ((tag == 256 || tag == 257) && (type == 3 || type == 4) && count == 1) {
                quint64 const value = unsignedAt(entry + 4 + m_offsetBytes, type == 3 ? 2 : 4);
                int const side = int(std::min<quint64>(value, quint64(INT_MAX)));
                (tag == 256 ? width : height) = side;
            }
            qsizetype* const array = tag == 273 || tag == 324   ? &offsets // strip or tile offsets
                                     : tag == 279 || tag == 325 ? &counts  // their byte counts
                                                                : nullptr;
            if (!array)
                continue;
            qsizetype const found = values(entry);
            if (found == -2)
                return Verdict::Cut;
            if (found == -3)
                return Verdict::Excessive;
            *array = found;
        }
        if (width > 0 && height > 0)
            page.size = QSize(width, height);
        if (offsets >= 0 && !m_checked.contains({offsets, counts})) {
            QList<quint64> const& at = m_arrays.at(offsets);
            for (qsizetype i = 0; i < at.size(); ++i) {
                quint64 const count = counts >= 0 && i < m_arrays.at(counts).size() ? m_arrays.at(counts).at(i) : 1;
                if (count > 0 && (at.at(i) >= quint64(m_size) || count > quint64(m_size) - at.at(i)))
                    return Verdict::Cut;
            }
            m_checked.insert({offsets, counts});
        }
        m_result.pages << page;
        directory = unsignedAt(entriesField.constData() + entries * entryBytes, m_offsetBytes);
    }
    return Verdict::Whole;
}

} // namespace

bool TiffDirectories::isTiff(QByteArrayView start)
{
    return start.startsWith("II*\0") || start.startsWith(QByteArrayView("MM\0*", 4)) || start.startsWith("II+\0")
           || start.startsWith(QByteArrayView("MM\0+", 4));
}

TiffDirectories TiffDirectories::walk(QIODevice& device)
{
    TiffDirectories result;
    result.verdict = Walk(device, result).run();
    device.seek(0);
    return result;
}

} // namespace Model
