#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

namespace Model {

// A TIFF's pages decoded by the system's TIFF library from the file's bytes
// in memory, never from a file of its own, one after the other along the
// chain of directories: each directory is read once, and a file of many
// pages costs in proportion to its size. Each page comes in the form Qt's
// reader of TIFF gives it (1-bit, grey and palette pages as such, 16-bit
// and floating point samples kept, anything else through the library's
// RGBA rendering), turned as its orientation says, with its resolution and
// colour space. Whatever the library complains of makes the page damaged;
// it never writes to the standard error.
class TiffPages
{
public:
    // Reads the first directory; the bytes are held until it goes.
    explicit TiffPages(QByteArray bytes);
    ~TiffPages();
    TiffPages(TiffPages const&) = delete;
    TiffPages& operator=(TiffPages const&) = delete;

    // Goes to the next page: the first at the first call. False when its
    // directory cannot be read.
    bool nextPage();
    // Where the page's directory lies in the file.
    qint64 directory() const;
    // The page's size as its directory gives it, before any turn; invalid
    // when it gives none.
    QSize size() const;
    // The page's picture; null when it does not decode.
    QImage read();

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
