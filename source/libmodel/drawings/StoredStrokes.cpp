#include "drawings/StoredStrokes.h"

#include "drawings/ColouredInkCache.h"
#include "drawings/StrokeDrawing.h"
#include "images/BudgetCache.h"
#include "images/RleImage.h"

#include <QDataStream>

#include <new>

namespace Model {

namespace {

BudgetCache<std::shared_ptr<RleImage const>>& coverageCache()
{
    static BudgetCache<std::shared_ptr<RleImage const>> cache(
        CoverageCache::defaultBudget, [](std::shared_ptr<RleImage const> const& runs) {
            return runs ? qint64(runs->storedBytes()) + 64 : 0;
        });
    return cache;
}

} // namespace

std::shared_ptr<RleImage const>
CoverageCache::obtain(quint64 key, std::function<std::shared_ptr<RleImage const>()> const& make)
{
    return coverageCache().obtain(key, make);
}

void CoverageCache::remove(quint64 key)
{
    coverageCache().remove(key);
}

qint64 CoverageCache::budget()
{
    return coverageCache().budget();
}

void CoverageCache::setBudget(qint64 bytes)
{
    coverageCache().setBudget(bytes);
}

qint64 CoverageCache::heldBytes()
{
    return coverageCache().heldBytes();
}

StoredStrokes::StoredStrokes(PayloadText payload, QSize const& size)
    : m_payload(std::move(payload))
    , m_size(size)
    , m_key(ColouredInkCache::newNumber())
{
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
            QByteArray decoded;
            if (!m_payload.decode(&decoded)) {
                m_check.outcome = Check::NotBase64;
                return;
            }
            m_check = StrokeDrawing::check(decoded, m_size);
        } catch (std::bad_alloc const&) {
            m_check = Check();
            m_check.outcome = Check::NoMemory;
        }
    });
    return m_check;
}

bool StoredStrokes::hasStoredCoverage() const
{
    Check const& found = check();
    return found.outcome == Check::Read && (!found.hasStrokes || found.coverageOffset >= 0);
}

std::shared_ptr<RleImage const> StoredStrokes::runs() const
{
    Check const& found = check();
    if (found.outcome != Check::Read || !found.hasStrokes || found.coverageOffset < 0)
        return nullptr;
    return CoverageCache::obtain(m_key, [this, offset = found.coverageOffset]() -> std::shared_ptr<RleImage const> {
        QByteArray tail;
        if (!m_payload.decodeFrom(offset, &tail))
            return nullptr;
        QDataStream in(tail);
        auto runs = std::make_shared<RleImage>();
        in >> *runs;
        if (in.status() != QDataStream::Ok || runs->size() != m_size)
            return nullptr;
        return runs;
    });
}

QImage StoredStrokes::coverage(QRect const& area) const
{
    QRect const part = area & QRect(QPoint(0, 0), m_size);
    if (part.isEmpty())
        return QImage();
    std::shared_ptr<RleImage const> const stored = runs();
    return stored ? stored->toQImage(part) : QImage();
}

} // namespace Model
