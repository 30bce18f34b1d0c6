#include "playback/FrameDisplayProxy.h"

#include "playback/FrameStore.h"

namespace Model {

FrameDisplayProxy::FrameDisplayProxy(FrameStore& store)
    : m_store(store)
{
}

void FrameDisplayProxy::reset(int frameOnScreen)
{
    m_onScreen = frameOnScreen;
    m_due = -1;
    m_store.ask(FrameStore::NeededNow, {});
}

void FrameDisplayProxy::frameDue(int frame)
{
    if (frame == m_due)
        return;
    int const before = m_due;
    m_due = frame;
    if (m_onScreen == frame)
        return ask();
    if (m_store.isReady(frame))
        m_onScreen = frame;
    else if (before > 0 && before != m_onScreen && m_store.isReady(before))
        m_onScreen = before;
    ask();
}

bool FrameDisplayProxy::refresh()
{
    if (m_due < 1 || m_onScreen == m_due || !m_store.isReady(m_due))
        return false;
    m_onScreen = m_due;
    ask();
    return true;
}

void FrameDisplayProxy::ask()
{
    bool const tooSlow = m_period > 0.0 && double(m_store.frameCost()) > m_period;
    if (m_onScreen == m_due || m_due < 1 || tooSlow) {
        m_store.ask(FrameStore::NeededNow, {});
        return;
    }
    // Of use until the next frame is due, when it is replaced: the player's
    // time, not the store's, says when that is.
    m_store.ask(FrameStore::NeededNow, {FrameStore::Job{m_due, m_store.now(), 0}});
}

} // namespace Model
