#pragma once

#include <QByteArray>
#include <QIODevice>

namespace Model {

// A TIFF's bytes as a file whose first page is one of its later pages: its
// header names that page's directory as the first. A reader of TIFF finds a
// page by walking the chain of directories from the start, and would walk
// it again for every page; given this, it reads the page's directory alone.
// Reads the file's device, which must stay open and unchanged meanwhile.
class TiffPageDevice : public QIODevice
{
    Q_OBJECT

public:
    // The directory's offset, as TiffDirectories found it.
    TiffPageDevice(QIODevice& file, qint64 directory, bool big, bool little);

    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(char const*, qint64) override { return -1; }

private:
    QIODevice& m_file;
    QByteArray m_header;
};

} // namespace Model
