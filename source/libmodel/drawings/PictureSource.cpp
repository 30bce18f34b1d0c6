/*
 * Makes immutable picture sources whose copies share one Data, holding either a decoded image or
 * decoder callbacks. picture() prefers decode over the held image, and reducedPicture() goes to
 * reduce. forOneUse() makes a new Data whose decode calls once.
 */
#include "drawings/PictureSource.h"

namespace Model {

struct PictureSource::Data
{
    QSize size;
    quint64 key = 0;
    QImage image;
    std::function<QImage()> decode;
    std::function<QImage(int)> reduce;
    std::function<QImage(bool)> once;
};

PictureSource::PictureSource() = default;

PictureSource PictureSource::fromImage(QImage const& image, quint64 key)
{
    PictureSource source;
    // A null image gives a null source rather than one of empty size.
    if (image.isNull())
        return source;
    auto data = std::make_shared<Data>();
    data->size = image.size();
    data->key = key;
    data->image = image;
    source.d = std::move(data);
    return source;
}

PictureSource PictureSource::fromDecoder(QSize const& size, quint64 key,
                                         std::function<QImage()> decode,
                                         std::function<QImage(int)> reduce,
                                         std::function<QImage(bool)> once)
{
    PictureSource source;
    // Without a size or a decoder the source is null; reduce and once cannot stand alone.
    if (size.isEmpty() || !decode)
        return source;
    auto data = std::make_shared<Data>();
    data->size = size;
    data->key = key;
    data->decode = std::move(decode);
    data->reduce = std::move(reduce);
    data->once = std::move(once);
    source.d = std::move(data);
    return source;
}

PictureSource PictureSource::forOneUse(bool last) const
{
    if (!d || !d->once)
        return *this;
    // The Data is copied, so this source and its copies keep their own decode.
    auto data = std::make_shared<Data>(*d);
    data->decode = [once = d->once, last] { return once(last); };
    // Cleared, so forOneUse() on the result returns it unchanged.
    data->once = nullptr;
    PictureSource source;
    source.d = std::move(data);
    return source;
}

bool PictureSource::isNull() const
{
    return !d;
}

QSize PictureSource::size() const
{
    return d ? d->size : QSize();
}

quint64 PictureSource::key() const
{
    return d ? d->key : 0;
}

QImage PictureSource::picture() const
{
    if (!d)
        return QImage();
    if (d->decode)
        return d->decode();
    return d->image;
}

QImage PictureSource::reducedPicture(int level) const
{
    // Levels below 2 reduce nothing: null.
    if (!d || !d->reduce || level < 2)
        return QImage();
    return d->reduce(level);
}

} // namespace Model
