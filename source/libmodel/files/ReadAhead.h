#pragma once

#include <QtGlobal>

namespace Model {

class DocumentStore;

// Keeps the system reading a mapped document's file a window ahead of a
// copy that takes it in file order (a save copying unchanged payloads): a
// file larger than the page cache then streams from the disk while the copy
// writes, instead of being read in waits of one piece after another, since
// the payloads with markup between them do not read as one sequence to the
// system. Of a file larger than the share of memory a streamed file may
// keep, what the copy left behind is let go of as it goes.
class ReadAhead
{
public:
    // window: how far ahead of the copy the system is kept reading.
    explicit ReadAhead(qint64 window = qint64(64) << 20);

    // The copy is about to take [begin, end) of store's bytes.
    void reach(DocumentStore const* store, qint64 begin, qint64 end);

private:
    qint64 m_window;
    DocumentStore const* m_store = nullptr;
    // Asked for: [m_from, m_to).
    qint64 m_from = 0;
    qint64 m_to = 0;
    // Whether the store is let go of behind the copy, and from where it has
    // not been yet.
    bool m_forgets = false;
    qint64 m_forgottenTo = 0;
};

} // namespace Model
