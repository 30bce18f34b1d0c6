#pragma once

// Stepping through a scene in the window with Right held down: the key's
// auto-repeat at so many presses a second, posted as due by the wall clock
// as the window system queues them (a slow step leaves the presses after it
// waiting), then its release. Counts the frames the canvas shows. Uses only
// what the window and the paint counter have had from early on, so that a
// bench of an earlier version can take the same figures.
#include "BenchWindow.h"
#include "PaintCounter.h"

#include "scene/Scene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace HeldKeySteps {

struct Figures
{
    int pressed = 0;
    int shown = 0;
    // The longest any frame stayed on screen while the key was held and
    // until the last step showed.
    double longestGapMs = 0.0;
    // How long after the key's release the last step showed (negative: before
    // it); -1 when none showed.
    double lastAfterReleaseMs = -1.0;
    int lastFrame = 0;
    // Presses that went out together because the window answered late: the
    // window handles them before it paints again.
    int together = 0;
};

// From frame 1, presses (at most the frames after it) at perSecond.
inline Figures run(QWidget& window, Model::Scene& scene, BenchWindow::PaintCounter& counter, int presses,
                   double perSecond)
{
    scene.setActiveFrameAndLayer(1, scene.activeLayerIdx(), Model::Scene::KeepWithinDrawnFrames);
    window.activateWindow();
    BenchWindow::runEventLoopFor(500);
    counter.reset();
    presses = std::min(presses, scene.maximumFrameRangeNumber() - 1);
    auto const send = [&window](QEvent::Type type, bool repeat) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QApplication::postEvent(target, new QKeyEvent(type, Qt::Key_Right, Qt::NoModifier, QString(), repeat));
    };
    Figures figures;
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        int const due = std::min(presses, int(wall.elapsed() * perSecond / 1000.0) + 1);
        figures.together += std::max(0, due - figures.pressed - 1);
        for (; figures.pressed < due; ++figures.pressed)
            send(QEvent::KeyPress, figures.pressed > 0);
        if (figures.pressed >= presses)
            loop.quit();
    });
    ticker.start();
    loop.exec();
    ticker.stop();
    send(QEvent::KeyRelease, false);
    QElapsedTimer released;
    released.start();
    int const target = 1 + presses;
    while (scene.activeFrame() < target && released.elapsed() < 5000)
        BenchWindow::runEventLoopFor(5);
    // The canvas may show the last step a while after the frame is made
    // current.
    BenchWindow::runEventLoopFor(1000);
    figures.lastAfterReleaseMs = counter.lastShown.isValid()
                                     ? (released.nsecsElapsed() - counter.lastShown.nsecsElapsed()) / 1e6
                                     : -1.0;
    // The frame before the first press was on screen already; the second
    // of wait above is no hold.
    figures.shown = std::min(counter.shown, figures.pressed);
    figures.longestGapMs = counter.longestGapMs;
    figures.lastFrame = scene.activeFrame();
    return figures;
}

} // namespace HeldKeySteps
