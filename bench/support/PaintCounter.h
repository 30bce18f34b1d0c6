#pragma once

// What the benchmarks of playing and stepping in the window share: waiting
// in the event loop, and counting the frames the canvas shows.
#include "scene/Scene.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace BenchWindow {

inline void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the frames the canvas paints: a paint showing another frame than the
// paint before it is one frame shown.
class PaintCounter : public QObject
{
public:
    PaintCounter(QWidget* canvas, Model::Scene* scene)
        : m_canvas(canvas)
        , m_scene(scene)
    {
        canvas->installEventFilter(this);
    }
    ~PaintCounter() override { m_canvas->removeEventFilter(this); }

    void reset()
    {
        shown = 0;
        longestGapMs = 0.0;
        m_last = -1;
        lastShown.invalidate();
    }

    int shown = 0;
    // The longest time between two frames shown, and since the last.
    double longestGapMs = 0.0;
    QElapsedTimer lastShown;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_canvas && event->type() == QEvent::Paint) {
            int const frame = m_scene->scrubFrame() >= 1 ? m_scene->scrubFrame() : m_scene->activeFrame();
            if (frame != m_last) {
                ++shown;
                m_last = frame;
                if (lastShown.isValid())
                    longestGapMs = std::max(longestGapMs, lastShown.nsecsElapsed() / 1e6);
                lastShown.start();
            }
        }
        return false;
    }

private:
    QWidget* m_canvas;
    Model::Scene* m_scene;
    int m_last = -1;
};

} // namespace BenchWindow
