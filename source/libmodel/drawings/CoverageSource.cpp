/*
 * Gives a drawing's one-byte coverage for an area, either from a held Alpha8 buffer or from a
 * maker function, behind shared data so copies are cheap. A null source answers every query with
 * empty values or zero. Both coverage queries clip the area to the size first and prefer the
 * maker, and the reducer, over the buffer. Owner and version are carried along for callers that
 * key caches on them.
 */
#include "drawings/CoverageSource.h"

#include "rendering/AreaReduction.h"

namespace Model {

struct CoverageSource::Data
{
    QSize size;
    QRect inkBounds;
    quint64 owner = 0;
    quint64 version = 0;
    QImage buffer;
    std::function<QImage(QRect const&)> make;
    std::function<QImage(QRect const&, int)> reduce;
};

CoverageSource::CoverageSource() = default;

CoverageSource CoverageSource::fromBuffer(QImage const& buffer, QRect const& inkBounds,
                                          quint64 owner, quint64 version)
{
    CoverageSource source;
    // Only Alpha8 is taken, because reducedCoverage reads the buffer's bytes as Alpha8 pixels; any
    // other format gives a null source.
    if (buffer.isNull() || buffer.format() != QImage::Format_Alpha8)
        return source;
    auto data = std::make_shared<Data>();
    data->size = buffer.size();
    // Clipped to the image: bounds (-5,-5) 20x20 on a 10x10 buffer become (0,0) 10x10.
    data->inkBounds = inkBounds & buffer.rect();
    data->owner = owner;
    data->version = version;
    data->buffer = buffer;
    source.d = std::move(data);
    return source;
}

CoverageSource CoverageSource::fromMaker(QSize const& size, QRect const& inkBounds,
                                         quint64 owner, quint64 version,
                                         std::function<QImage(QRect const&)> make,
                                         std::function<QImage(QRect const&, int)> reduce)
{
    CoverageSource source;
    // Without a maker or a size there is nothing to give; the reducer may be empty.
    if (size.isEmpty() || !make)
        return source;
    auto data = std::make_shared<Data>();
    data->size = size;
    data->inkBounds = inkBounds & QRect(QPoint(0, 0), size);
    data->owner = owner;
    data->version = version;
    data->make = std::move(make);
    data->reduce = std::move(reduce);
    source.d = std::move(data);
    return source;
}

bool CoverageSource::isNull() const
{
    return !d;
}

QSize CoverageSource::size() const
{
    return d ? d->size : QSize();
}

QRect CoverageSource::inkBounds() const
{
    return d ? d->inkBounds : QRect();
}

quint64 CoverageSource::owner() const
{
    return d ? d->owner : 0;
}

quint64 CoverageSource::version() const
{
    return d ? d->version : 0;
}

QImage CoverageSource::coverage(QRect const& area) const
{
    if (!d)
        return QImage();
    // An area of (8,8) 10x10 on a 12x12 source becomes (8,8) 4x4.
    QRect const part = area & QRect(QPoint(0, 0), d->size);
    if (part.isEmpty())
        return QImage();
    if (d->make)
        return d->make(part);
    // A deep copy of the part: the caller may keep it past the source.
    return d->buffer.copy(part);
}

QImage CoverageSource::reducedCoverage(QRect const& area, int level) const
{
    if (!d)
        return QImage();
    QRect const part = area & QRect(QPoint(0, 0), d->size);
    if (part.isEmpty())
        return QImage();
    // Level 1 or lower means full resolution.
    if (level <= 1)
        return coverage(part);
    if (d->reduce)
        return d->reduce(part, level);
    // Without a reducer, the made part is reduced afterwards.
    if (d->make)
        return AreaReduction::reduce(d->make(part), level);
    // Read where it lies: no copy of the part.
    QImage const view(d->buffer.constScanLine(part.top()) + part.left(), part.width(),
                      part.height(), d->buffer.bytesPerLine(), QImage::Format_Alpha8);
    return AreaReduction::reduce(view, level);
}

} // namespace Model
