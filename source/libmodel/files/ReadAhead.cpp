#include "files/ReadAhead.h"

#include "files/DocumentStore.h"
#include "files/FileSystem.h"

#include <algorithm>

namespace Model {

ReadAhead::ReadAhead(qint64 window)
    : m_window(window)
{
}

void ReadAhead::reach(DocumentStore const* store, qint64 begin, qint64 end)
{
    if (!store || !store->isMapped() || end <= begin)
        return;
    qint64 const size = store->bytes().size();
    // Another document, or a jump outside what was asked for (payloads
    // reordered since they were read): the window starts again here.
    if (store != m_store || begin < m_from || begin > m_to) {
        if (store != m_store)
            m_forgets = size > FileSystem::keptOfStreamedFile();
        m_store = store;
        m_from = m_to = begin;
        m_forgottenTo = FileSystem::pageRunStart(begin);
    }
    // A window behind, so that pieces read twice around a payload's edges
    // are still there.
    qint64 const forgetTo = FileSystem::pageRunStart(begin - m_window);
    if (m_forgets && forgetTo > m_forgottenTo) {
        store->forget(qsizetype(m_forgottenTo), qsizetype(forgetTo - m_forgottenTo));
        m_forgottenTo = forgetTo;
    }
    // Asked in quarters of the window, so that each request is large and
    // the next one goes out while the one before is still being read.
    qint64 const step = std::max<qint64>(1, m_window / 4);
    qint64 const wanted = std::min(size, std::max(end, begin + m_window));
    while (m_to < wanted) {
        qint64 const to = std::min(size, m_to + step);
        store->readAhead(qsizetype(m_to), qsizetype(to - m_to));
        m_to = to;
    }
    m_from = begin;
}

} // namespace Model
