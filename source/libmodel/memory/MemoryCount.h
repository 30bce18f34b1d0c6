#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace Model {

class MemoryBudget;

// Who holds the process's anonymous memory, at one moment: each cache that
// enrolled with the budget under its owner's name; what else the allocator
// has handed out and still counts as taken (the document, the windows, the
// sound, the graphics driver's own allocations); what it keeps free in its
// heaps, as far as that is resident; and what lies outside it (thread
// stacks, maps made directly).
// For finding what a program at rest holds, not for steering anything.
class MemoryCount
{
public:
    struct Owner
    {
        QString name;
        qint64 bytes = 0;
    };

    struct Figures
    {
        // The caches by name, then the allocator's other allocations and its
        // free memory; -1 where the allocator does not say.
        QList<Owner> owners;
        // The process's anonymous resident memory (RssAnon); -1 unknown.
        qint64 anonymous = -1;

        // What the owners hold together.
        qint64 counted() const;
        // The anonymous memory no owner accounts for (negative where the
        // allocator's free memory is partly given back to the system).
        qint64 outside() const;
        // One line an owner, in MB, then the process's figure.
        QString describe() const;
    };

    static Figures take(MemoryBudget& budget,
                        QString const& procRoot = QStringLiteral("/proc"));
};

} // namespace Model
