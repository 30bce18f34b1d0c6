#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

namespace Model {

class PictureSource;

// What stands in for a drawing or a picture that cannot be shown (it does
// not decode, or its file is damaged there): grey, framed and crossed in
// red, so that its cells show where it belongs and that something is wrong
// with it. Pictures and stroke drawings show the same one.
class CrossedPlaceholder
{
public:
    // The placeholder at size; null when it cannot be had.
    static QImage image(QSize const& size);
    // The placeholder at size as a picture source named key, made when a
    // thread first reads it and kept in the PictureCache.
    static PictureSource source(QSize const& size, quint64 key);
};

} // namespace Model
