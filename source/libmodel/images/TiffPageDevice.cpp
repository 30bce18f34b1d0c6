/*
 * Passes a TIFF's bytes through at the same positions, laying over them a copy of the header whose
 * first-directory offset names the given directory.
 */
#include "images/TiffPageDevice.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace Model {

TiffPageDevice::TiffPageDevice(QIODevice& file, qint64 directory, bool big, bool little)
    : m_file(file)
{
    file.seek(0);
    m_header = file.read(big ? 16 : 8);
    char* const at = m_header.data() + (big ? 8 : 4);
    // A header the file cuts short is left unpatched, so reads show the file as it is.
    if (m_header.size() == (big ? 16 : 8)) {
        if (big)
            little ? qToLittleEndian<quint64>(quint64(directory), at) : qToBigEndian<quint64>(quint64(directory), at);
        else
            little ? qToLittleEndian<quint32>(quint32(directory), at) : qToBigEndian<quint32>(quint32(directory), at);
    }
    open(QIODevice::ReadOnly);
}

qint64 TiffPageDevice::size() const
{
    return m_file.size();
}

qint64 TiffPageDevice::readData(char* data, qint64 maxSize)
{
    qint64 const from = pos();
    if (!m_file.seek(from))
        return -1;
    qint64 const read = m_file.read(data, maxSize);
    if (read > 0 && from < m_header.size()) {
        // A read of 10 bytes from offset 2 in a classic 8-byte header overlays its first 6.
        qint64 const overlaid = std::min<qint64>(read, m_header.size() - from);
        std::memcpy(data, m_header.constData() + from, size_t(overlaid));
    }
    return read;
}

} // namespace Model
