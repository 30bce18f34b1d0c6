#pragma once

#include "files/PayloadText.h"

#include <QImage>
#include <QRect>
#include <QSize>


#include <atomic>
#include <memory>
#include <mutex>

namespace Model {

class RleImage;

// The strokes of a drawing as they stand in the scene file it was read from:
// the payload, with what a check of it found. A drawing keeps its strokes so
// until an edit needs them (StrokeDrawing materialises them then): its
// coverage comes from the run-length form stored after the strokes, decoded
// into the CoverageCache, and saving copies the payload as it is.
//
// The check reads the whole payload as the drawing's stream reader does,
// keeping nothing per point or segment; it runs once, on whichever thread
// first asks (the reader's helpers, as a rule). Immutable but for that, and
// safe to use from any thread.
class StoredStrokes
{
public:
    struct Check
    {
        enum Outcome { Read, NotBase64, Damaged, NoMemory };
        Outcome outcome = Damaged;
        // The first stroke kind this version does not know, or -1.
        int unknownKind = -1;
        bool hasStrokes = false;
        // Where the run-length coverage starts in the decoded bytes, or -1
        // when the payload has none of the drawing's size: its coverage is
        // then drawn from its strokes (by StrokeDrawing, on the GUI thread).
        qsizetype coverageOffset = -1;
        QRect inkBounds;
        // The size the payload gives (the drawing's own may differ).
        QSize storedSize;
    };

    // size is the drawing's: the size its coverage must have.
    StoredStrokes(PayloadText payload, QSize const& size);
    // Over a payload whose check is known (the same bytes elsewhere).
    StoredStrokes(PayloadText payload, QSize const& size, Check const& known);
    StoredStrokes(StoredStrokes const&) = delete;
    StoredStrokes& operator=(StoredStrokes const&) = delete;
    ~StoredStrokes();

    PayloadText const& payload() const { return m_payload; }
    QSize size() const { return m_size; }
    // Checks the payload when no thread has yet.
    Check const& check() const;
    // Whether a thread has finished checking; never waits.
    bool checked() const { return m_checkDone.load(std::memory_order_acquire); }
    // Whether the coverage can be had from the payload (also when there is
    // none to have).
    bool hasStoredCoverage() const;
    // Marks the payload as changed in its file since it was checked: what
    // it holds now is not what was checked. Kept, and saved, as it lies.
    void markChanged() const { m_changed.store(true); }
    // Whether the payload does not check, or was marked changed: its
    // drawing shows as the crossed-out placeholder.
    bool isDamaged() const { return m_changed.load() || check().outcome != Check::Read; }

    // The coverage inside area (clipped to the drawing) as Format_Alpha8 of
    // that part's size; null without coverage or when it no longer decodes.
    QImage coverage(QRect const& area) const;
    // That coverage at 1/level of its size, decoded straight to the level.
    QImage reducedCoverage(QRect const& area, int level) const;

    // The whole decoded payload.
    QByteArray bytes() const;

    // The coverage in its run-length form, as the payload stores it; null
    // without coverage or when it no longer decodes.
    std::shared_ptr<RleImage const> runs() const;

private:

    PayloadText m_payload;
    QSize m_size;
    quint64 m_key;
    mutable std::once_flag m_checked;
    mutable Check m_check;
    mutable std::atomic<bool> m_checkDone{false};
    mutable std::atomic<bool> m_changed{false};
};

} // namespace Model
