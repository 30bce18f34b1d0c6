// The exposure sheet's spine: construction, the private data, model binding
// and the small operations the main window and the pane call.
#include "xsheet/XSheet.h"

#include "xsheet/XSheetFooter.h"
#include "xsheet/XSheetHeader.h"
#include "xsheet/XSheetCommands.h"
#include "xsheet/XSheetPrivate.h"

#include "common/Animations.h"
#include "common/IncomingConnections.h"
#include "drawings/ThumbnailMaker.h"
#include "models/FrameRangeModel.h"
#include "models/SceneModel.h"
#include "settings/Settings.h"

#include <QCursor>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTimer>

#include <algorithm>

namespace UI {

namespace {

// The SVG's view box size, rounded to whole units.
QSize viewBoxSize(QString const& file)
{
    QSvgRenderer renderer(file);
    return renderer.viewBoxF().size().toSize();
}

QSize scaled(QSizeF size, double factor)
{
    // Each side is rounded: 24 by 18 at 1.25 gives 30 by 23.
    return QSize(qRound(size.width() * factor), qRound(size.height() * factor));
}

// Where the pointer is over the viewport; off it, where the sheet's cursor
// is not seen until a move over it sets it, nowhere. Asking the window
// system where the pointer is waits for its answer, which a crowded
// machine's display server gave an open a third of a second later.
QPoint pointerOver(QWidget const* viewport)
{
    // underMouse relies on the enter and leave events Qt already has, so no call to the window
    // system is made when the pointer is elsewhere; (-1, -1) stands for nowhere.
    return viewport->underMouse() ? viewport->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
}

} // namespace

XSheet::XSheetPrivate::XSheetPrivate(XSheet* view)
    : q(view)
    , layerRefIcon(QStringLiteral(":/xsheet/X-LayerRef.svg"))
    , layerPaintIcon(QStringLiteral(":/xsheet/X-LayerPaint.svg"))
    , keySymbolIcon(QStringLiteral(":/xsheet/keySymbol.svg"))
    , backlightSymbolIcon(QStringLiteral(":/xsheet/backlightSymbol.svg"))
    , waveformIcon(QStringLiteral(":/xsheet/waveform.svg"))
    , chevronIcon(QStringLiteral(":/xsheet/chevron.svg"))
{
    // The sheet starts with the white transparency colours.
    applyTransparencyColors(KW::TransparencyType::TransparencyWhite);
    updateIcons();
    buildAnnotationColorTable();
    // The animation drives the vertical scroll bar's value property, over 130 ms with cubic
    // easing.
    scrollAnimation = new QPropertyAnimation(q->verticalScrollBar(), "value", q);
    scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    scrollAnimation->setDuration(130);
}

XSheet::XSheetPrivate::~XSheetPrivate()
{
    QObject::disconnect(cursorConnection);
}

void XSheet::XSheetPrivate::applyTransparencyColors(KW::TransparencyType type)
{
    struct Colors
    {
        Qt::GlobalColor base;
        QColor tint;
    };
    static Colors const table[] = {
        {Qt::lightGray, QColor(160, 148, 136)}, {Qt::darkGray, QColor(128, 118, 108)},
        {Qt::lightGray, QColor(160, 148, 136)}, {Qt::darkGray, QColor(128, 118, 108)},
        {Qt::white, QColor(255, 236, 216)},     {Qt::lightGray, QColor(160, 148, 136)},
        {Qt::darkGray, QColor(128, 118, 108)},  {Qt::black, QColor(63, 58, 53)},
    };
    // The enum's value indexes the table; one outside 0 to 7 leaves every colour and the stored
    // type unchanged.
    int const i = int(type);
    if (i < 0 || i > 7)
        return;
    transparencyType = type;
    baseColor = QColor(table[i].base);
    tint = table[i].tint;
    tint70 = tint;
    // The two alphas are 178/255 and 77/255 of full opacity.
    tint70.setAlphaF(0.69803923f);
    tint30 = tint;
    tint30.setAlphaF(0.3019608f);
}

void XSheet::XSheetPrivate::updateIcons()
{
    float const s = Model::Settings::instance()->UIScaleFraction();
    // Metrics are truncated after scaling: at 1.5 the row is 42, the shadow band 48, the margins
    // 27 and 9.
    rowHeight = int(28 * s);
    shadowBandHeight = int(32 * s);
    topMargin = int(18 * s);
    bottomMargin = int(6 * s);
    layerRefIconSize = scaled(viewBoxSize(QStringLiteral(":/xsheet/X-LayerRef.svg")), s);
    layerPaintIconSize = scaled(viewBoxSize(QStringLiteral(":/xsheet/X-LayerPaint.svg")), s);
    chevronIconSize = scaled(viewBoxSize(QStringLiteral(":/xsheet/chevron.svg")), s);
    // The backlight symbol is drawn at the scale divided by 1.7, smaller than the others.
    backlightIconSize = scaled(viewBoxSize(QStringLiteral(":/xsheet/backlightSymbol.svg")), s / 1.7);
    // Gradients and symbol paths come after the sizes they are built from.
    updateGradients();
    updateSymbolPaths();
}

// --- construction ------------------------------------------------------------

XSheet::XSheet(QWidget* parent)
    : QAbstractItemView(parent)
    , d(std::make_unique<XSheetPrivate>(this))
{
    // Tracking delivers moves without a button held, so the cursor can change as the pointer
    // crosses the cells.
    setMouseTracking(true);
    d->slideMode = false;
    d->updateCursor(pointerOver(viewport()), true);

    d->header = new XSheetHeader(this);
    d->header->setProperty("X-Sheet Header", true);
    d->footer = new XSheetFooter(this);
    d->footer->setProperty("X-Sheet Footer", true);
    horizontalScrollBar()->setProperty("X-Sheet ScrollBar", true);
    verticalScrollBar()->setProperty("X-Sheet ScrollBar", true);
    verticalScrollBar()->installEventFilter(this);

    connect(d->header, &QHeaderView::sectionResized, this, &XSheet::columnResized);
    connect(d->footer, &QHeaderView::sectionMoved, this, &XSheet::columnMoved);
    connect(d->footer, &QHeaderView::sectionCountChanged, this, &XSheet::columnCountChanged);
    connect(d->header, &QHeaderView::geometriesChanged, this, &XSheet::updateGeometries);
    connect(d->footer, &XSheetFooter::rightClickedLayer, this, &XSheet::rightClickedLayer);
    connect(d->header, &XSheetHeader::rightClickedLayer, this, &XSheet::rightClickedLayer);
    connect(d->header, &XSheetHeader::doubleClickedLayer, this, &XSheet::onHeaderDoubleClickedLayer);
    connect(d->footer, &XSheetFooter::opacityClicked, this, &XSheet::onFooterOpacityClicked);
    // Horizontal scrolling moves the header and footer by the same offset and repositions the
    // gizmos and the opacity slider.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        d->header->setOffset(value);
        d->footer->setOffset(value);
        d->placeGizmos();
        updateOpacitySliderPosition();
    });
    connect(&d->annotationStrokeEngine, &Model::StrokeEngine::rectChanged, this,
            &XSheet::onStrokeRectChanged);
    // Queued, so the cursor is updated once the frame height change has been handled.
    connect(this, &XSheet::frameHeightChanged, this, &XSheet::onCursorContextChanged,
            Qt::QueuedConnection);
    // The workers' thumbnails come in one by one: the sheet is repainted for
    // those of a few hundredths of a second at once, each repaint drawing
    // every visible cell and waiting for the display server to have taken
    // the one before, which on a crowded machine held an open's window.
    auto* const thumbnailsIn = new QTimer(this);
    // The first thumbnail starts a 40 ms single shot; those that come while it runs add nothing,
    // and its timeout repaints the viewport once.
    thumbnailsIn->setObjectName(QStringLiteral("thumbnailsIn"));
    thumbnailsIn->setSingleShot(true);
    thumbnailsIn->setInterval(40);
    connect(thumbnailsIn, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    connect(Model::ThumbnailMaker::instance(), &Model::ThumbnailMaker::ready, thumbnailsIn, [thumbnailsIn] {
        if (!thumbnailsIn->isActive())
            thumbnailsIn->start();
    });

    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    updateViewport();
    // One scroll step moves exactly one row.
    verticalScrollBar()->setSingleStep(d->rowHeight);
    d->tabletTimer = new QTimer(this);
    d->tabletTimer->setSingleShot(true);
    d->tabletTimer->setInterval(500);
}

XSheet::~XSheet()
{
    // The views' destructors delete the header, footer and scroll bars, which
    // still emit while they go: none of it may reach this sheet's slots.
    IncomingConnections::cut(this);
    // The private data goes first: its stroke engine and animation refer to
    // the view's scroll bars and signals.
    d.reset();
}

XSheetHeader* XSheet::header() const
{
    return d->header;
}

XSheetFooter* XSheet::footer() const
{
    return d->footer;
}

// --- model binding -----------------------------------------------------------

void XSheet::setModel(Model::FrameRangeModel* m)
{
    // Connections to the previous model are dropped and drags cancelled before the new model is
    // set, so no drag or slot touches the old model's indexes.
    for (QMetaObject::Connection const& connection : std::as_const(d->modelConnections))
        disconnect(connection);
    d->modelConnections.clear();
    d->cancelDrags();
    d->model = m;
    d->header->setModel(m);
    d->footer->setModel(m);
    // The base view gets the model after the header and footer.
    QAbstractItemView::setModel(m);
    d->syncColumnOrder();
    updateFrameHeight();
    updateScrollBars();
    // A null model leaves the views cleared with no connections.
    if (!m)
        return;
    // Each of the three views has already had its model set, so the connection each made to its
    // own relayout slot exists and can be replaced.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(this),
                                    static_cast<QAbstractItemView*>(d->header),
                                    static_cast<QAbstractItemView*>(d->footer)})
        d->modelConnections << d->relayoutOnColumnHeaderChanges(view);
    d->modelConnections << connect(
        m, &QAbstractItemModel::headerDataChanged, this,
        [this](Qt::Orientation orientation, int first, int last) {
            if (orientation == Qt::Horizontal) {
                d->syncColumnOrder();
                updateScrollBars();
                updateGizmos();
                viewport()->update();
                return;
            }
            // What the rows' header data marks (the frame played, the
            // backlight symbols) stands on the columns, not beside them.
            int const top = rowViewportPosition(first);
            // Only the rows first to last are repainted, across the columns up to the header's
            // last visible pixel or the viewport's width, whichever is smaller; the + 1 covers the
            // bottom edge.
            int const bottom = rowViewportPosition(last) + rowHeight();
            int const right = std::min(viewport()->width(), d->header->length() - d->header->offset());
            viewport()->update(QRect(0, top, right, bottom - top + 1));
        });
    d->modelConnections << connect(
        m, &QAbstractItemModel::dataChanged, this,
        [this](QModelIndex const& topLeft, QModelIndex const&, QList<int> const& roles) {
            // A change of the size hint means a new row height, so the sheet is laid out again and
            // the current cell is kept in view.
            if (roles.contains(Qt::SizeHintRole)) {
                updateFrameHeight();
                updateGeometries();
                updateScrollBars();
                scrollTo(currentIndex(), EnsureVisible);
                viewport()->update();
            } else if (d->model && topLeft.data(Model::SceneModel::OriginalRole).toBool()) {
                updateCloneIndices(topLeft);
            } else {
                updateIndex(topLeft);
            }
        });
    d->modelConnections << connect(m, &QAbstractItemModel::layoutChanged, this, [this]() {
        updateScrollBars();
        viewport()->update();
    });
}

// Qt's item views lay themselves out again and repaint the whole of their
// viewport at any change of the model's header data. The rows' header data
// changes at every frame a play shows, and this sheet repaints the rows it
// names itself: only a change of the columns' lays the views out.
QMetaObject::Connection XSheet::XSheetPrivate::relayoutOnColumnHeaderChanges(QAbstractItemView* view) const
{
    // The old-style string connection is the only way to reach Qt's private slot; the replacement
    // forwards to it only for column header changes.
    QObject::disconnect(model, SIGNAL(headerDataChanged(Qt::Orientation,int,int)), view,
                        SLOT(_q_headerDataChanged()));
    // The connection is returned so the next setModel can disconnect it.
    return QObject::connect(model, &QAbstractItemModel::headerDataChanged, view,
                            [view](Qt::Orientation orientation) {
                                if (orientation == Qt::Horizontal)
                                    QMetaObject::invokeMethod(view, "_q_headerDataChanged");
                            });
}

Model::FrameRangeModel* XSheet::frameRangeModel() const
{
    return d->model;
}

void XSheet::setSelectionModel(QItemSelectionModel* selectionModel)
{
    // The header gets the same selection model as the sheet.
    d->header->setSelectionModel(selectionModel);
    QAbstractItemView::setSelectionModel(selectionModel);
}

// --- state -------------------------------------------------------------------

bool XSheet::slideMode() const
{
    return d->slideMode;
}

bool XSheet::beyondButtonsShown() const
{
    return d->showBeyondButtons;
}

bool XSheet::scrollToCenterEnabled() const
{
    return d->scrollToCenter;
}

bool XSheet::verticalScrollAnimationEnabled() const
{
    return d->verticalScrollAnimationEnabled;
}

KW::TransparencyType XSheet::transparencyType() const
{
    return d->transparencyType;
}

KW::AnnotationPenType XSheet::annotationPenType() const
{
    return d->annotationPenType;
}

bool XSheet::audioOffsetLocked() const
{
    return d->audioOffsetLocked;
}

bool XSheet::isFrameDragRunning() const
{
    return d->frameDragRunning;
}

bool XSheet::isAudioDragRunning() const
{
    return d->audioDragRunning;
}

int XSheet::cursorKind() const
{
    return d->cursorKind;
}

int XSheet::opacityColumn() const
{
    return d->opacityColumn;
}

void XSheet::setSlideMode(bool slideMode)
{
    d->slideMode = slideMode;
    d->updateCursor(pointerOver(viewport()), false);
}

void XSheet::showBeyondButtons(bool show)
{
    // Nothing is laid out again when the setting is unchanged.
    if (show == d->showBeyondButtons)
        return;
    d->showBeyondButtons = show;
    updateGeometries();
    updateScrollBars();
    viewport()->update();
}

void XSheet::setTransparencyType(KW::TransparencyType transparencyType)
{
    if (transparencyType == d->transparencyType)
        return;
    d->applyTransparencyColors(transparencyType);
    viewport()->update();
}

void XSheet::setEnableVerticalScrollAnimation(bool enable)
{
    d->verticalScrollAnimationEnabled = enable;
}

void XSheet::setScrollToCenter(bool enable)
{
    d->scrollToCenter = enable;
    d->savedScrollToCenter = enable;
    // Enabling it scrolls to the current cell at once.
    if (enable)
        scrollTo(currentIndex(), EnsureVisible);
}

void XSheet::updateFrameHeight()
{
    if (!d->model)
        return;
    // Any annotation stroke in progress is ended first, as a release would end it.
    if (d->annotationStrokeEngine.hasActiveStroke())
        handleAnnotationRelease();
    // Row 0's vertical size hint gives the height; a zero or negative one keeps the previous
    // height.
    int const height = d->model->headerData(0, Qt::Vertical, Qt::SizeHintRole).toSize().height();
    if (height > 0)
        d->rowHeight = height;
    // Emitted even when the height is unchanged; the queued connection then updates the cursor.
    emit frameHeightChanged(d->rowHeight);
    verticalScrollBar()->setSingleStep(d->rowHeight);
    d->updateGradients();
}

void XSheet::updateUISize()
{
    // updateIcons resets the row height from the scale, and updateFrameHeight later replaces it
    // with the model's height where the model gives one.
    d->updateIcons();
    d->header->updateUISize();
    d->footer->updateUISize();
    d->updateGizmosUISize();
    updateViewport();
    updateFrameHeight();
    updateGeometries();
    updateScrollBars();
    updateOpacitySliderPosition();
    viewport()->update();
    updateGeometry();
}

void XSheet::changeLayerColor(int layer, QColor const& color)
{
    XSheetCommands::changeLayerColor(layer, color);
}

void XSheet::keyPressEvent(QKeyEvent* event)
{
    // Keys belong to the window.
    event->ignore();
}

// No cell is ever hidden.
bool XSheet::isIndexHidden(QModelIndex const&) const
{
    return false;
}

void XSheet::setSelection(QRect const&, QItemSelectionModel::SelectionFlags flags)
{
    // A rubber band selects nothing.
    if (selectionModel())
        selectionModel()->select(QModelIndex(), flags);
}

QRegion XSheet::visualRegionForSelection(QItemSelection const&) const
{
    // An empty region: the view lays out no selection area of its own.
    return QRegion();
}

QModelIndex XSheet::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    // Keyboard navigation never moves the current index.
    return currentIndex();
}

int XSheet::horizontalOffset() const
{
    // The sheet's horizontal offset is the header's, which the scroll bar keeps in step.
    return d->header->offset();
}

int XSheet::verticalOffset() const
{
    return verticalScrollBar()->value();
}

void XSheet::onHeaderDoubleClickedLayer(int layer, QRect rect)
{
    // Scrolling first makes the section's position below reflect the column's place after the
    // scroll.
    scrollToColumn(layer, EnsureVisible);
    QRect moved = rect;
    // The rectangle keeps its size and top but moves to the layer's section in the header, in
    // global coordinates.
    moved.moveTopLeft(d->header->mapToGlobal(QPoint(d->header->sectionViewportPosition(layer), rect.top())));
    emit doubleClickedLayer(layer, moved);
}

void XSheet::onFooterOpacityClicked(int layer)
{
    scrollToColumn(layer, EnsureVisible);
    // The column is recorded before the slider is moved, since the move reads it.
    d->opacityColumn = layer;
    updateOpacitySliderPosition();
    emit opacityClicked(layer);
}

void XSheet::onStrokeRectChanged(QRect rect)
{
    // The stroke engine reports rectangles in annotation coordinates; the inverted transform maps
    // them back to the viewport.
    viewport()->update(d->annotationTransform.inverted().mapRect(rect));
}

void XSheet::onCursorContextChanged()
{
    // Runs queued after a frame height change and forces a cursor update at the pointer's current
    // place.
    d->updateCursor(pointerOver(viewport()), true);
}

void XSheet::onAudioOffsetLockedChanged(bool locked)
{
    d->audioOffsetLocked = locked;
    d->updateCursor(pointerOver(viewport()), false);
}

void XSheet::onAnnotationPenTypeChanged(KW::AnnotationPenType penType)
{
    d->annotationPenType = penType;
    d->updateCursor(pointerOver(viewport()), false);
}

} // namespace UI
