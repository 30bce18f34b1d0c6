#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace Model {

// A picture drawing's pixels as they stood when the source was taken, for
// work away from the GUI thread. The source never changes; copies are cheap
// and share what they read, and any thread may read them at once. Reading
// may decode the picture, so it may take a while the first time.
class PictureSource
{
public:
    // A source without a picture.
    PictureSource();
    // Over a decoded picture, which the source shares.
    static PictureSource fromImage(QImage const& image, quint64 key);
    // Over a picture decoded when read, by decode (safe on any thread, with
    // its own copy of what it reads); size is the picture's size.
    // reduce, when given, decodes it straight at 1/level of its size;
    // once, when given, decodes it for a single use, keeping it nowhere
    // (last: nor keeping a copy decoded before for this use).
    static PictureSource fromDecoder(QSize const& size, quint64 key,
                                     std::function<QImage()> decode,
                                     std::function<QImage(int level)> reduce = {},
                                     std::function<QImage(bool last)> once = {});

    // The same picture, for a reader that reads it once and will not come
    // back to it (an export's frame): decoding it keeps it in no cache,
    // where it would push out what the window shows. last: a copy decoded
    // ahead for this use alone goes once read.
    PictureSource forOneUse(bool last = false) const;

    bool isNull() const;
    // The picture's own size in pixels.
    QSize size() const;
    // Names the picture's content: two sources of the same key give the same
    // pixels.
    quint64 key() const;
    // The picture with 8 bits a sample; null when it cannot be had (no
    // memory, or its bytes no longer decode).
    QImage picture() const;
    // The picture at 1/level of its size as AreaReduction makes it, when it
    // costs less than reducing picture() (its stored form decoded straight
    // at that size, the whole picture not at hand); null otherwise.
    QImage reducedPicture(int level) const;

private:
    struct Data;
    std::shared_ptr<Data const> d;
};

} // namespace Model
