#pragma once

#include <QImage>
#include <QtGlobal>

#include <functional>

namespace Model {

// Process-wide cache of decoded pictures. A picture is kept as the encoded
// bytes it came in and decoded when it is shown; the decoded pixels of the
// pictures used last stay here within a byte budget, so that what is not on
// screen costs little. Keyed by the picture's number (same number, same
// pixels). Safe on any thread.
class PictureCache
{
public:
    // The picture of key: the cached one, or decode's (outside any lock,
    // and once however many workers ask at the same time; a thread above
    // the workers waits for one only briefly, then decodes it too where the
    // budget has room for a second). bytes: what the decoded picture takes
    // at most, where it is decoded now (BudgetCache::obtain).
    static QImage obtain(quint64 key, std::function<QImage()> const& decode, qint64 bytes = 0);
    // The picture of key for one use that will not come again (an
    // export's): the cached one, or decode's, which is not kept, so that it
    // pushes out none of those kept for the window. last: the cached one
    // goes too, kept there only for this use.
    static QImage pass(quint64 key, std::function<QImage()> const& decode, bool last = false);
    // The cached picture of key, or null; decodes nothing.
    static QImage find(quint64 key);
    // Forgets key's picture (one that goes away).
    static void remove(quint64 key);

    // Its share of the program's memory budget (MemoryBudget).
    static qint64 budget();
    // For tests: a smaller budget makes pictures be decoded again.
    static void setBudget(qint64 bytes);
    static qint64 heldBytes();
    // The pictures decoded through obtain or pass since the program started: a
    // count that grows while nothing new is shown is work done again.
    static qint64 decodes();

    // Thousandths of the program's memory budget the pictures take.
    static constexpr int budgetPart = 270;
};

} // namespace Model
