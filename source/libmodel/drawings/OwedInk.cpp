/*
 * Counts the topmost strokes of a drawing whose ink is owed, as one integer that owes() raises,
 * removeTop() lowers, and land() or clear() set to zero. landable() and landsOnRead() decide when
 * the owner lands that ink.
 */
#include "drawings/OwedInk.h"

#include "rendering/OffscreenRenderer.h"
#include "strokes/SingleStroke.h"

#include <QCoreApplication>
#include <QThread>

namespace Model {

bool OwedInk::any() const
{
    return m_strokes > 0;
}

int OwedInk::strokes() const
{
    return m_strokes;
}

bool OwedInk::owes(SingleStroke const& single, bool usable)
{
    single.rasterisePendingSegments();
    // Once any ink is owed, every later usable stroke owes too, drawn or not, so the ink lands in
    // stroke order; a stroke that is not usable never owes.
    bool const owed = usable && (m_strokes > 0 || single.hasPendingSegments());
    if (owed)
        ++m_strokes;
    return owed;
}

bool OwedInk::removeTop()
{
    if (m_strokes == 0)
        return false;
    --m_strokes;
    return true;
}

void OwedInk::clear()
{
    m_strokes = 0;
}

bool OwedInk::landable() const
{
    return m_strokes > 0 && !OffscreenRenderer::instance()->wouldWait();
}

QRect OwedInk::land(std::vector<SingleStroke*> const& owed,
                    std::function<void(SingleStroke*)> const& blend)
{
    m_strokes = 0;
    QRect changed;
    for (SingleStroke* single : owed) {
        single->rasterisePendingSegments();
        changed |= single->boundingRect();
        blend(single);
    }
    return changed;
}

bool OwedInk::landsOnRead() const
{
    QCoreApplication const* const app = QCoreApplication::instance();
    return m_strokes > 0 && app && QThread::currentThread() == app->thread();
}

void OwedInk::awaitRenderer() const
{
    // The result is dropped: the call is made only to wait.
    if (m_strokes > 0)
        OffscreenRenderer::instance()->isInitialized();
}

} // namespace Model
