/*
 * Keeps a stroke payload and checks it at most once per object through std::call_once. m_checkDone
 * tells, without blocking, that a check finished. Coverage comes from runs(), which decodes the
 * run-length tail at the checked offset into CoverageCache under m_key; the destructor removes
 * that entry. coverage() and reducedCoverage() clip to the drawing first.
 */
#include "drawings/StoredStrokes.h"

#include "drawings/ColouredInkCache.h"
#include "drawings/CoverageCache.h"
#include "drawings/StrokeDrawing.h"
#include "images/RleImage.h"
#include "rendering/AreaReduction.h"

#include <QDataStream>

#include <new>

namespace Model {

StoredStrokes::StoredStrokes(PayloadText payload, QSize const& size)
    : m_payload(std::move(payload))
    , m_size(size)
    , m_key(ColouredInkCache::newNumber())
{
}

StoredStrokes::StoredStrokes(PayloadText payload, QSize const& size, Check const& known)
    : StoredStrokes(std::move(payload), size)
{
    // Spends the flag on the known check, so check() never decodes this payload.
    std::call_once(m_checked, [&] { m_check = known; });
    m_checkDone.store(true, std::memory_order_release);
}

StoredStrokes::~StoredStrokes()
{
    CoverageCache::remove(m_key);
}

QByteArray StoredStrokes::bytes() const
{
    QByteArray decoded;
    if (!m_payload.decode(&decoded))
        return QByteArray();
    return decoded;
}

StoredStrokes::Check const& StoredStrokes::check() const
{
    std::call_once(m_checked, [this] {
        try {
            // What is checked here is what a save copies later.
            QByteArray decoded;
            if (!m_payload.decodeTakingChecksum(&decoded)) {
                m_check.outcome = Check::NotBase64;
                return;
            }
            m_check = StrokeDrawing::check(decoded, m_size);
        } catch (std::bad_alloc const&) {
            m_check = Check();
            m_check.outcome = Check::NoMemory;
        }
    });
    // Whatever the outcome: text that is no base64 is known too.
    m_checkDone.store(true, std::memory_order_release);
    // A caller arriving during the check waits in call_once, so every caller gets the finished
    // check.
    return m_check;
}

bool StoredStrokes::hasStoredCoverage() const
{
    Check const& found = check();
    // A drawing without strokes needs no coverage, so it counts as had.
    return found.outcome == Check::Read && (!found.hasStrokes || found.coverageOffset >= 0);
}

std::shared_ptr<RleImage const> StoredStrokes::runs() const
{
    Check const& found = check();
    if (found.outcome != Check::Read || !found.hasStrokes || found.coverageOffset < 0)
        return nullptr;
    // Runs only when the cache lacks m_key. offset is where the check found the runs, just past
    // the four-byte tag.
    return CoverageCache::obtain(m_key, [this, offset = found.coverageOffset]() -> std::shared_ptr<RleImage const> {
        QByteArray tail;
        if (!m_payload.decodeFrom(offset, &tail))
            return nullptr;
        QDataStream in(tail);
        auto runs = std::make_shared<RleImage>();
        in >> *runs;
        // A stream error, or runs of a size other than the drawing's, give null.
        if (in.status() != QDataStream::Ok || runs->size() != m_size)
            return nullptr;
        return runs;
    });
}

QImage StoredStrokes::coverage(QRect const& area) const
{
    // On a 100x100 drawing, area (-10,-10,50,50) becomes (0,0,40,40), which is the image's size;
    // an area wholly outside gives null.
    QRect const part = area & QRect(QPoint(0, 0), m_size);
    if (part.isEmpty())
        return QImage();
    std::shared_ptr<RleImage const> const stored = runs();
    return stored ? stored->toQImage(part) : QImage();
}

QImage StoredStrokes::reducedCoverage(QRect const& area, int level) const
{
    QRect const part = area & QRect(QPoint(0, 0), m_size);
    if (part.isEmpty())
        return QImage();
    std::shared_ptr<RleImage const> const stored = runs();
    if (!stored)
        return QImage();
    return AreaReduction::reduceRuns(part.size(), level, [&](RleImage::Run const& run) {
        return stored->walkRuns(part, run);
    });
}

} // namespace Model
