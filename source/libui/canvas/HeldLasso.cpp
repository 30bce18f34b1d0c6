#include "canvas/HeldLasso.h"

#include <utility>

namespace UI {

namespace {

// How often a held lasso looks whether the read is done.
constexpr int LookMs = 10;

} // namespace

HeldLasso::HeldLasso(std::function<bool()> reading, std::function<void(QPainterPath const&, bool)> handOn)
    : m_reading(std::move(reading))
    , m_handOn(std::move(handOn))
{
    m_look.setInterval(LookMs);
    QObject::connect(&m_look, &QTimer::timeout, [this] {
        if (!m_reading())
            handOnNow();
    });
}

bool HeldLasso::hold(QPainterPath const& path, bool cut)
{
    // One held before goes first, in order.
    handOnNow();
    if (!m_reading())
        return false;
    m_held = Edit{path, cut};
    m_look.start();
    return true;
}

void HeldLasso::handOnNow()
{
    m_look.stop();
    // Taken first: the edit may bring another release, or a turn away.
    std::optional<Edit> const held = std::exchange(m_held, std::nullopt);
    if (held)
        m_handOn(held->path, held->cut);
}

void HeldLasso::drop()
{
    m_look.stop();
    m_held.reset();
}

} // namespace UI
