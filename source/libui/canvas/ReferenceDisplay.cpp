/*
 * Shows the bound scene's current frame in a separate top-level window, scaled to fit, centred and
 * framed by bars. The private part keeps the fit transform, which maps window coordinates to frame
 * coordinates. updateTransform rebuilds it on each resize or frame size change, and painting and
 * partial repaints use its inverse. setCurrentScene connects scene and display signals to
 * repaints, and these are cut when a new scene is bound, when the bundle is destroyed and in the
 * destructor. Geometry is saved on hide and restored on show; with none saved, the first show goes
 * full screen on another screen when there is one.
 */
#include "canvas/ReferenceDisplay.h"

#include "display/FrameDisplay.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"
#include "settings/TransparencyColor.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace UI {

namespace {

// Shared by every instance and changed only through setHideDelay; setVisibility reads it when it
// starts its timer, so a change affects only later hides.
int s_hideDelay = 575;

} // namespace

struct ReferenceDisplay::ReferenceDisplayPrivate
{
    explicit ReferenceDisplayPrivate(ReferenceDisplay* q)
        : q(q)
    {
    }

    // The frame centred in the window, filling it in one direction.
    void updateTransform()
    {
        // A window point p maps to (p − window centre) × scale + frame centre. For a 1920×1080
        // frame in a 960×540 window the fitted size is 960×540, scale is 2, and window (0, 0) maps
        // to frame (0, 0).
        QSizeF const fitted = frameRect.size().scaled(QSizeF(windowSize), Qt::KeepAspectRatio);
        // Frame pixels per window pixel. When the fitted width is not positive, as with an empty
        // frame, it stays at 1 so the transform can still be inverted.
        scale = fitted.width() > 0 ? frameRect.width() / fitted.width() : 1.0;
        QPointF const c(windowSize.width() / 2.0, windowSize.height() / 2.0);
        fit = QTransform::fromTranslate(-c.x(), -c.y()) * QTransform::fromScale(scale, scale)
              * QTransform::fromTranslate(c.x(), c.y());
        // The scaling is about the window centre, so this last shift moves that centre onto the
        // frame's centre.
        QPointF const shift = frameRect.center() - c;
        fit = fit * QTransform::fromTranslate(shift.x(), shift.y());
    }

    void placeOnScreen(QScreen* screen)
    {
        if (!screen)
            return;
        QRect const available = screen->availableGeometry();
        // Before a scene is bound there is no frame to size the window by;
        // a window of no size would never appear.
        QSize const frame = frameRect.isEmpty() ? QSize(640, 360) : frameRect.size().toSize();
        // Halved by openingSize until it fits, then centred in the screen's available area rather
        // than its full geometry.
        QSize const size = openingSize(frame, available.size(), screen->devicePixelRatio());
        QRect geometry(QPoint(), size);
        geometry.moveCenter(available.center());
        q->setGeometry(geometry);
    }

    void repaintFrameRect(QRect const& rect)
    {
        // Maps the changed frame rectangle back into window coordinates and repaints only that
        // area.
        q->update(QRegion(fit.inverted().map(QPolygonF(QRectF(rect))).toPolygon()));
    }

    ReferenceDisplay* q;
    // Made once, on the first show that has a window handle, to follow screen changes.
    QMetaObject::Connection screenConnection;
    QShortcut* fullScreenShortcut = nullptr;
    Model::KWScene* bundle = nullptr;
    Model::Scene* scene = nullptr;
    // Asks for its play frames in its own lane, beside the canvas's.
    std::unique_ptr<Model::FrameDisplay> display;
    // Kept so that a display made for a later scene starts with the same plan.
    Model::PlaybackPlan plan;
    QList<QMetaObject::Connection> sceneConnections;
    QRectF frameRect;
    // Stays at -1 by -1 until the first resizeEvent, which rebuilds the fit from the real size.
    QSize windowSize{-1, -1};
    KW::TransparencyType transparencyType = KW::TransparencyType::TransparencyWhite;
    // Frames are drawn with smooth scaling only above this many frame pixels per window pixel.
    // showEvent sets it to half the device pixel ratio and follows the window's screen.
    double smoothLimit = 0.5;
    double scale = 1.0;
    // Set while a hide waits for the window to leave full screen. hideEvent clears it and then
    // keeps the geometry taken before leaving full screen.
    bool hidingFromFullScreen = false;
    // Empty until the first hide or setSavedGeometry; while it is empty, showEvent picks a screen
    // itself.
    QByteArray savedGeometry;
    QTransform fit;
};

ReferenceDisplay::ReferenceDisplay(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint
                          | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint
                          | Qt::WindowFullscreenButtonHint)
    , d(std::make_unique<ReferenceDisplayPrivate>(this))
{
    // Showing the window neither activates it nor gives it focus, so the main window keeps the
    // keyboard.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Only while this window is active does the platform's full-screen key toggle its state.
    d->fullScreenShortcut = new QShortcut(QKeySequence::FullScreen, this);
    d->fullScreenShortcut->setContext(Qt::WindowShortcut);
    connect(d->fullScreenShortcut, &QShortcut::activated, this,
            &ReferenceDisplay::toggleFullScreen);
    // The parent is installed as an event filter on this window, so it sees this window's events
    // first.
    if (parent)
        installEventFilter(parent);
}

ReferenceDisplay::~ReferenceDisplay()
{
    // The lambdas use d, which is destroyed after this body but before the QObject base
    // disconnects, so the connections are cut here.
    for (QMetaObject::Connection const& connection : std::as_const(d->sceneConnections))
        disconnect(connection);
}

QByteArray ReferenceDisplay::savedGeometry() const
{
    // While hidden, the copy taken at hide or set from outside is returned instead of the live
    // geometry.
    return isVisible() ? saveGeometry() : d->savedGeometry;
}

void ReferenceDisplay::setSavedGeometry(QByteArray const& geometry)
{
    // Only stored; showEvent applies it on the next show.
    d->savedGeometry = geometry;
}

QSize ReferenceDisplay::openingSize(QSize const& frameSize, QSizeF const& available,
                                    qreal devicePixelRatio)
{
    // Logical pixels: a 3840×2160 frame at device pixel ratio 2 starts at 1920×1080.
    QSizeF size = QSizeF(frameSize) / devicePixelRatio;
    auto const exceeds = [](qreal value, qreal limit) {
        return value > limit && !qFuzzyCompare(value, limit);
    };
    // Halved as a whole, keeping the aspect ratio, while either side exceeds the available area
    // beyond fuzzy equality; it stops once a side falls below 1. For example, 1920×1080 in
    // 1920×1050: the width fits but the height does not, giving 960×540.
    while ((exceeds(size.width(), available.width()) || exceeds(size.height(), available.height()))
           && size.width() >= 1.0 && size.height() >= 1.0)
        size /= 2.0;
    return QSize(int(std::lround(size.width())), int(std::lround(size.height())));
}

int ReferenceDisplay::hideDelay()
{
    return s_hideDelay;
}

void ReferenceDisplay::setHideDelay(int ms)
{
    s_hideDelay = ms;
}

Model::FrameDisplay const* ReferenceDisplay::frameDisplay() const
{
    return d->display.get();
}

void ReferenceDisplay::setCurrentScene(Model::KWScene* bundle)
{
    for (QMetaObject::Connection const& connection : std::as_const(d->sceneConnections))
        disconnect(connection);
    d->sceneConnections.clear();

    d->bundle = bundle;
    d->scene = bundle ? bundle->scene() : nullptr;
    // The display is remade for each scene, and the plan stored by setPlan is passed on so that a
    // running play carries over.
    d->display.reset(d->scene ? new Model::FrameDisplay(*d->scene, false) : nullptr);
    if (d->display)
        d->display->setPlan(d->plan);
    // Without a scene, paintEvent fills white and no connections remain to repaint it.
    if (!d->scene) {
        d->frameRect = QRectF();
        update();
        return;
    }
    d->frameRect = QRectF(QPointF(), QSizeF(d->scene->frameSize()));
    d->updateTransform();
    // Frame changes and newly made frames repaint the whole window. Pixel changes repaint only
    // their mapped area, and a new frame size refits first.
    auto const repaintAll = [this] { update(); };
    d->sceneConnections
        << connect(d->scene, &Model::Scene::activeFrameAndLayerChanged, this, repaintAll)
        << connect(d->scene, &Model::Scene::scrubFrameChanged, this, repaintAll)
        << connect(d->display.get(), &Model::FrameDisplay::frameMade, this, repaintAll)
        << connect(d->scene, &Model::Scene::rectChanged, this,
                   [this](QRect rect) { d->repaintFrameRect(rect); })
        << connect(d->scene, &Model::Scene::frameSizeChanged, this, [this](QSize size) {
               d->frameRect = QRectF(QPointF(), QSizeF(size));
               d->updateTransform();
               update();
           })
        << connect(bundle, &QObject::destroyed, this, [this] { setCurrentScene(nullptr); });
    update();
}

void ReferenceDisplay::setPlan(Model::PlaybackPlan const& plan)
{
    d->plan = plan;
    if (d->display)
        d->display->setPlan(plan);
}

void ReferenceDisplay::setVisibility(bool visible)
{
    // Hiding straight from full screen is put off. The full-screen geometry is saved for the next
    // show, the window returns to normal state, and the timer hides it after hideDelay unless the
    // flag is already cleared.
    if (!visible && isVisible() && windowState().testFlag(Qt::WindowFullScreen)) {
        d->savedGeometry = saveGeometry();
        showNormal();
        d->hidingFromFullScreen = true;
        QTimer::singleShot(s_hideDelay, this, [this] {
            if (d->hidingFromFullScreen)
                hide();
        });
        return;
    }
    setVisible(visible);
}

void ReferenceDisplay::setTransparencyType(KW::TransparencyType type)
{
    // An unchanged type skips the repaint.
    if (type == d->transparencyType)
        return;
    d->transparencyType = type;
    update();
}

void ReferenceDisplay::toggleFullScreen()
{
    // XOR flips only the full-screen bit and keeps the other state bits as they are.
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void ReferenceDisplay::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!d->scene) {
        painter.fillRect(event->rect(), Qt::white);
        return;
    }
    // fit maps window to frame, so its inverse places the frame outline in the window.
    QTransform const toWindow = d->fit.inverted();
    QPolygonF const area = toWindow.map(QPolygonF(d->frameRect));
    painter.setRenderHint(QPainter::Antialiasing);
    // Magnified frame pixels, at a scale up to smoothLimit, stay sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, d->scale > d->smoothLimit);

    QPainterPath frameArea;
    frameArea.addPolygon(area);
    frameArea.closeSubpath();
    // The frame background is a fixed colour on the virtual last frame and the transparency colour
    // otherwise.
    painter.fillPath(frameArea, d->scene->isVirtualLastFrame()
                                    ? QColor(221, 216, 213)
                                    : Model::transparencyColor(d->transparencyType));

    painter.save();
    painter.setTransform(toWindow);
    // The exposed window rect in frame coordinates, aligned outward and grown by one pixel on each
    // side so that pixels cut by its edge are drawn too.
    QRect const exposed = d->fit.mapRect(QRectF(event->rect())).toAlignedRect().adjusted(-1, -1, 1, 1);
    d->display->drawOnlyCurrentFrame(&painter, exposed);
    painter.restore();

    // The bars cover the exposed rect minus the frame outline. They are dark grey when the
    // background is black, so the two stay apart, and black otherwise.
    QPainterPath outside;
    outside.addRect(QRectF(event->rect()));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(outside.subtracted(frameArea),
                     d->transparencyType == KW::TransparencyType::TransparencyBlack
                         ? QColor(Qt::darkGray)
                         : QColor(Qt::black));
}

void ReferenceDisplay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    d->windowSize = size();
    d->updateTransform();
    QString suffix;
    if (d->scene) {
        // Device pixels per frame pixel as a percentage: a 1920-wide frame in a 960-wide window at
        // ratio 2 has scale 2 and shows 100%.
        long const percent = std::lround(devicePixelRatioF() * 100.0 / d->scale);
        suffix = QStringLiteral("%1%").arg(percent);
    }
    QString const title = tr("Reference Display %1").arg(suffix);
    if (title != windowTitle())
        setWindowTitle(title);
    update();
}

void ReferenceDisplay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A saved geometry wins over screen choice.
    if (!d->savedGeometry.isEmpty()) {
        restoreGeometry(d->savedGeometry);
    } else {
        // Without a window handle, the primary screen counts as the window's own.
        QScreen* own = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
        QList<QScreen*> const screens = QGuiApplication::screens();
        QScreen* other = nullptr;
        for (QScreen* screen : screens) {
            if (screen != own) {
                other = screen;
                break;
            }
        }
        // With one screen the window opens in normal state on it. Otherwise it moves to the first
        // other screen in the list, is sized there and goes full screen.
        if (!other) {
            d->placeOnScreen(own);
        } else {
            if (windowHandle())
                windowHandle()->setScreen(other);
            d->placeOnScreen(other);
            showFullScreen();
        }
    }
    if (!d->screenConnection && windowHandle()) {
        d->smoothLimit = devicePixelRatioF() * 0.5;
        d->screenConnection = connect(windowHandle(), &QWindow::screenChanged, this,
                                      [this](QScreen* screen) {
                                          if (screen)
                                              d->smoothLimit = screen->devicePixelRatio() * 0.5;
                                      });
    }
}

void ReferenceDisplay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hide that setVisibility delayed keeps the geometry saved before leaving full screen; any
    // other hide saves the current geometry.
    if (d->hidingFromFullScreen)
        d->hidingFromFullScreen = false;
    else
        d->savedGeometry = saveGeometry();
    emit hidden();
}

void ReferenceDisplay::closeEvent(QCloseEvent* event)
{
    // Closing never destroys the window. It goes through setVisibility, so a full-screen window
    // leaves full screen before it hides.
    event->ignore();
    setVisibility(false);
}

void ReferenceDisplay::keyPressEvent(QKeyEvent* event)
{
    // The window handles no keys itself; whatever connects to the signal does.
    emit keyPressed(event);
}

void ReferenceDisplay::keyReleaseEvent(QKeyEvent* event)
{
    emit keyReleased(event);
}

void ReferenceDisplay::mouseDoubleClickEvent(QMouseEvent* /*event*/)
{
    toggleFullScreen();
}

} // namespace UI
