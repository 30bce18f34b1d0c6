/*
 * Makes byte-array slices that point into the same Qt data block as the whole, and finds where a
 * slice lies in a whole by comparing addresses.
 */
#include "memory/SharedBytes.h"

#include <QtGlobal>

namespace Model {

QByteArray SharedBytes::part(QByteArray const& whole, qsizetype from, qsizetype length)
{
    // Comparing length with the size left after from, not from + length with the size, cannot
    // overflow.
    if (from < 0 || length < 0 || from > whole.size() || length > whole.size() - from)
        return QByteArray();
    QByteArray out = whole;
    QByteArray::DataPointer& shared = out.data_ptr();
    // Raw or null data has no block whose count could be shared, and an empty part needs none, so
    // these get an ordinary mid() copy.
    if (!shared.d_ptr() || length == 0)
        return whole.mid(from, length);
    // The same block, its count of users one more, seen from further in.
    shared.setBegin(shared.data() + from);
    shared.size = length;
    return out;
}

qsizetype SharedBytes::offsetIn(QByteArray const& part, QByteArray const& whole)
{
    auto const start = quintptr(whole.constData());
    auto const at = quintptr(part.constData());
    if (part.isEmpty() || at < start || at - start > quintptr(whole.size())
        || quintptr(part.size()) > quintptr(whole.size()) - (at - start))
        return -1;
    return qsizetype(at - start);
}

} // namespace Model
