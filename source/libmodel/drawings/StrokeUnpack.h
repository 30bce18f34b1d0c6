#pragma once

#include "strokes/CompoundStroke.h"

#include <QImage>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace Model {

// What an edit of a stroke drawing kept in its stored form needs (its
// strokes read and its coverage unpacked whole), made by a worker from the
// moment a stroke begins on it, so that the stroke's landing only takes it:
// made at the stroke's first repaint, a 4K drawing's held the GUI thread for
// a good part of a second on a crowded machine. The drawing makes it itself
// only where the edit comes before the worker is done. Lives on the
// drawing's thread; the work holds its own copy of what it reads.
class StrokeUnpack
{
public:
    struct Content
    {
        // Null where only the coverage was unpacked.
        std::unique_ptr<CompoundStroke> root;
        QImage coverage;
        // False where the work failed (no memory, the stored form no longer
        // reads): the drawing then does it itself, as it did without.
        bool made = false;
    };

    // make runs on a worker before what the read-ahead asked for: the
    // stroke is drawn now. version names the drawing's coverage it reads.
    StrokeUnpack(quint64 version, std::function<Content()> make);
    // Work no worker started is dropped.
    ~StrokeUnpack();
    StrokeUnpack(StrokeUnpack const&) = delete;
    StrokeUnpack& operator=(StrokeUnpack const&) = delete;

    quint64 version() const { return m_version; }
    bool isDone() const;
    // The content once done, handed over once; none (made false) before.
    Content take();

private:
    struct State;
    std::shared_ptr<State> m_state;
    quint64 m_version;
};

} // namespace Model
