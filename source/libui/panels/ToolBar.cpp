/*
 * Draws a floating bar of actions in up to three columns and turns clicks on it into triggers.
 * restoreSettings parses a '|'-separated layout string into columns of actions and spacers.
 * resizeAndPlace sizes the bar from the tallest column and places it beside the left or right
 * centre point by the handle's side. slotAt maps a position to a column and row, which the mouse
 * handlers keep as hover and pressed slots. paintBar draws for both paintEvent and the shadow
 * effect, which lookChanged tells of each change, and a separate handle widget shows or hides the
 * bar and is told whether it is open.
 */
#include "panels/ToolBar.h"

#include "actions/ActionManager.h"
#include "common/SvgArt.h"
#include "common/UIScale.h"
#include "panels/ToolBarHandle.h"
#include "panels/ToolBarShadowEffect.h"

#include <QAction>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QToolTip>

namespace UI {

namespace {
// Left inset of the first column in pixels; slotAt and paintBar use it unscaled.
constexpr int margin = 8;
constexpr int columnGap = 2;
// Layout-string tokens for a column break and a spacer; any other token is looked up as an action
// name.
const QString columnBreak = QStringLiteral("NewToolBarColumn");
const QString spacerName = QStringLiteral("Spacer");
} // namespace

struct ToolBar::Private
{
    ToolBarHandle* handle = nullptr;
    // The widget owns its effect and deletes it when given another.
    QPointer<ToolBarShadowEffect> shadow;
    // One list per column, where a null entry is a spacer taking spacerHeight of empty space.
    QList<QList<QAction*>> columns;
    QSvgRenderer clickArt{QStringLiteral(":/toolbar/icon-click.svg")};
    QSvgRenderer hoverArt{QStringLiteral(":/toolbar/icon-hover.svg")};
    // Offsets of the click and hover art from an icon's centre in unscaled pixels; renderCentred
    // multiplies them by scale.
    QPointF clickOffset{0, 2};
    QPointF hoverOffset{1, 1};
    // Column and row under the pointer and of the current press, with (-1, -1) meaning none.
    Slot hoverSlot{-1, -1};
    Slot pressedSlot{-1, -1};
    // Points the bar is placed against, set by moveLeftAndRightCenter; the offsets below push the
    // bar off them horizontally.
    QPoint leftCenter;
    QPoint rightCenter;
    QPoint leftOffset;
    QPoint rightOffset;
    float scale = 1.0f;
    int columnWidth = 40;
    int actionHeight = 40;
    int spacerHeight = 20;
    int halfColumn = 20;
    int iconSize = 32;

    // Recomputes the scaled sizes from the current UI scale. The shadow is checked first because
    // the widget may already have deleted it.
    void computeMetrics()
    {
        scale = uiScale();
        columnWidth = scaled(40, scale);
        actionHeight = scaled(40, scale);
        spacerHeight = scaled(20, scale);
        halfColumn = scaled(20, scale);
        iconSize = scaled(32, scale);
        leftOffset = QPoint(scaled(32, scale), 0);
        rightOffset = QPoint(scaled(-32, scale), 0);
        if (shadow)
            shadow->setBlurRadius(scaled(70, scale));
    }

    int entryHeight(const QAction* entry) const { return entry ? actionHeight : spacerHeight; }

    int columnHeight(int c) const
    {
        int h = 0;
        for (const QAction* entry : columns.at(c))
            h += entryHeight(entry);
        return h;
    }

    // Returns null outside the layout and for a spacer, so callers need only one check.
    QAction* actionAt(Slot slot) const
    {
        if (slot.x() < 0 || slot.x() >= columns.size())
            return nullptr;
        const QList<QAction*>& column = columns.at(slot.x());
        return slot.y() >= 0 && slot.y() < column.size() ? column.at(slot.y()) : nullptr;
    }

    void renderCentred(QPainter& painter, QSvgRenderer& art, QPointF centre, QPointF offset)
    {
        UI::renderCentred(&painter, art, centre + offset * scale, scale);
    }
};

ToolBar::ToolBar(QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>())
{
    // The handle is a child of the parent, not of the bar, so it stays visible while the bar is
    // hidden and can show it again.
    d->handle = new ToolBarHandle(parent);
    d->handle->show();
    d->shadow = new ToolBarShadowEffect(this);
    d->shadow->setColor(QColor(0, 0, 0, 170));
    d->computeMetrics();
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    // Toggling the handle shows or hides the bar and is passed on through toggled. opened, emitted
    // from showEvent and hideEvent, goes back to the handle so it reflects the bar's state however
    // it was shown.
    connect(d->handle, &ToolBarHandle::toggled, this, &QWidget::setVisible);
    connect(d->handle, &ToolBarHandle::toggled, this, &ToolBar::toggled);
    connect(this, &ToolBar::opened, d->handle, &ToolBarHandle::setOpened);
    resizeAndPlace();
    // The effect draws the bar through paintBar, and setGraphicsEffect gives the widget ownership
    // of the effect.
    d->shadow->setBarPainter([this](QPainter& painter) { paintBar(painter); });
    setGraphicsEffect(d->shadow);
}

ToolBar::~ToolBar() = default;

ToolBarHandle* ToolBar::handle() const
{
    return d->handle;
}

QList<QList<QAction*>> ToolBar::columns() const
{
    return d->columns;
}

// Replaces the layout. Old actions are disconnected first, so actions dropped from the layout stop
// repainting the bar, and the hover and pressed slots are cleared because their indices belong to
// the old columns.
void ToolBar::restoreSettings(const QString& layout)
{
    for (const QList<QAction*>& column : std::as_const(d->columns)) {
        for (QAction* entry : column) {
            if (entry)
                disconnect(entry, &QAction::changed, this, &ToolBar::lookChanged);
        }
    }
    d->columns.clear();
    d->hoverSlot = d->pressedSlot = Slot(-1, -1);
    int column = 0;
    // Grows the column list up to the current column before appending, so two breaks in a row
    // leave an empty column between them.
    const auto append = [this, &column](QAction* entry) {
        while (d->columns.size() <= column)
            d->columns.append(QList<QAction*>());
        d->columns[column].append(entry);
    };
    for (const QString& token : layout.split(QLatin1Char('|'), Qt::KeepEmptyParts)) {
        // From column 0 a break moves to 1 and from 1 to 2; at 2 further breaks stay there, so
        // later entries join the third column.
        if (token == columnBreak) {
            // A break before the first entry starts nothing; later breaks never
            // go beyond the third column.
            if (!d->columns.isEmpty())
                column = qMin(column, 1) + 1;
        } else if (token == spacerName) {
            append(nullptr);
        } else {
            // When the manager returns null for a name, the entry is stored as null and is laid
            // out and drawn as a spacer. UniqueConnection keeps an action listed twice from being
            // connected twice.
            QAction* const entry = Model::ActionManager::instance()->action(token);
            // A tool chosen from the keyboard or a menu checks its action
            // without a word to the bar.
            if (entry)
                connect(entry, &QAction::changed, this, &ToolBar::lookChanged, Qt::UniqueConnection);
            append(entry);
        }
    }
    resizeAndPlace();
    lookChanged();
}

// Tells the shadow effect the bar's look has changed, then schedules a repaint; changes of hover,
// press, layout and action state all come through here.
void ToolBar::lookChanged()
{
    if (d->shadow)
        d->shadow->barChanged();
    update();
}

// Reapplies the UI scale. Metrics come first, since sizing and placement read them, then the
// handle, then a repaint and a new size hint.
void ToolBar::updateUISize()
{
    d->computeMetrics();
    resizeAndPlace();
    d->handle->updateUISize();
    lookChanged();
    updateGeometry();
}

void ToolBar::setPosition(KW::ToolBarPosition position)
{
    d->handle->setHandlePosition(position);
}

void ToolBar::moveLeftAndRightCenter(QPoint leftCenter, QPoint rightCenter)
{
    d->leftCenter = leftCenter;
    d->rightCenter = rightCenter;
    resizeAndPlace();
}

// Moves the handle first, then sizes the bar from the span of non-empty columns and the tallest
// one. With 40-pixel columns, two columns of three actions give (40 + 2) * 2 + 14 = 98 by 3 * 40 +
// 16 = 136.
void ToolBar::resizeAndPlace()
{
    d->handle->moveLeftAndRightCenter(d->leftCenter, d->rightCenter);
    int first = -1;
    int last = -1;
    int tallest = 0;
    for (int c = 0; c < d->columns.size(); ++c) {
        if (d->columns.at(c).isEmpty())
            continue;
        if (first < 0)
            first = c;
        last = c;
        tallest = qMax(tallest, d->columnHeight(c));
    }
    // With no entries the bar is resized to (-1, -1), which Qt bounds by the minimum size;
    // paintBar draws nothing below 1 pixel.
    if (first < 0)
        resize(-1, -1);
    else
        resize((d->columnWidth + columnGap) * (last - first + 1) + 14, tallest + 16);

    // On the left the bar starts leftOffset to the right of leftCenter. On the right its right
    // edge sits rightOffset (negative) from rightCenter. In both cases it is centred vertically on
    // the point.
    if (d->handle->handlePosition() == KW::ToolBarPosition::Left)
        move(d->leftCenter.x() + d->leftOffset.x(), d->leftCenter.y() - height() / 2);
    else
        move(d->rightCenter.x() + d->rightOffset.x() - width(),
             d->rightCenter.y() - height() / 2);
}

// Maps a point to a column and row. With 40-pixel columns, x = 55 is 47 past the margin, which is
// column 1 at 5 pixels in. x = 49 is 41 past the margin, beyond column 0's width and in the gap,
// so the result is none.
ToolBar::Slot ToolBar::slotAt(QPointF pos) const
{
    const Slot none(-1, -1);
    // Checked before dividing, so a point left of the margin cannot round into column 0.
    if (pos.x() < margin)
        return none;
    const int x = qRound(pos.x()) - margin;
    const int c = x / (d->columnWidth + columnGap);
    const int r = x % (d->columnWidth + columnGap);
    if (c < 0 || c >= d->columns.size() || r >= d->columnWidth)
        return none;
    const QList<QAction*>& column = d->columns.at(c);
    // Columns are centred vertically, so y is measured from this column's top. Walking down the
    // rows subtracts each entry's height until y falls inside one. A spacer returns its slot too,
    // though actionAt gives null for it.
    int y = qRound(pos.y()) - (height() - d->columnHeight(c)) / 2;
    if (y < 0 || column.isEmpty() || y >= d->columnHeight(c))
        return none;
    for (int row = 0; row < column.size(); ++row) {
        const int h = d->entryHeight(column.at(row));
        if (y < h)
            return Slot(c, row);
        y -= h;
    }
    return none;
}

// Palette, style, font, enabled and deferred-update events can change how the bar looks, so the
// shadow is told before the base class runs.
bool ToolBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::UpdateLater:
        if (d->shadow)
            d->shadow->barChanged();
        break;
    default:
        break;
    }
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const Slot slot = slotAt(help->pos());
    // Outside every slot the tip is hidden with an empty text and the event is ignored. Over a
    // spacer no new tip is shown. Tooltip events are always reported as handled.
    if (slot.x() < 0) {
        QToolTip::showText(help->globalPos(), QString());
        event->ignore();
    } else if (QAction* action = d->actionAt(slot)) {
        QToolTip::showText(help->globalPos(), action->toolTip());
    }
    return true;
}

// Records the pressed slot and updates the hover through mouseMoveEvent, so a press with no prior
// move still highlights the right entry.
void ToolBar::mousePressEvent(QMouseEvent* event)
{
    d->pressedSlot = slotAt(event->position());
    mouseMoveEvent(event);
    lookChanged();
}

void ToolBar::mouseMoveEvent(QMouseEvent* event)
{
    const Slot slot = slotAt(event->position());
    if (slot != d->hoverSlot) {
        d->hoverSlot = slot;
        lookChanged();
    }
}

// Triggers only when the release is over the slot that was pressed, so dragging off an entry
// cancels the click. Disabled actions and spacers are never triggered.
void ToolBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (d->pressedSlot.x() >= 0 && slotAt(event->position()) == d->pressedSlot) {
        QAction* action = d->actionAt(d->pressedSlot);
        if (action && action->isEnabled())
            action->activate(QAction::Trigger);
    }
    d->pressedSlot = Slot(-1, -1);
    mouseMoveEvent(event);
    lookChanged();
}

void ToolBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBar(painter);
}

// Draws a translucent dark rounded frame and a light panel inset by 7 pixels, then each column's
// entries from its centred top. Disabled actions are drawn at 30% opacity without highlights. The
// click art goes behind the icon of a checked action or of one pressed with the pointer still over
// it. The hover art goes over the pressed entry, or over the hovered one when nothing is pressed,
// so holding one entry shows no hover on others.
void ToolBar::paintBar(QPainter& painter) const
{
    if (width() < 1 || height() < 1)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(45, 41, 38, 170));
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
    painter.setBrush(QColor(221, 216, 213));
    painter.drawRoundedRect(QRectF(rect()).adjusted(7, 7, -7, -7), 2.5, 2.5);

    const bool nothingPressed = d->pressedSlot.x() < 0;
    for (int c = 0; c < d->columns.size(); ++c) {
        const QList<QAction*>& column = d->columns.at(c);
        int top = (height() - d->columnHeight(c)) / 2;
        const int x = margin + c * (d->columnWidth + columnGap) + d->halfColumn;
        for (int row = 0; row < column.size(); ++row) {
            QAction* action = column.at(row);
            const int h = d->entryHeight(action);
            const int y = action ? top + d->halfColumn : top + d->halfColumn - d->halfColumn / 2;
            top += h;
            if (!action)
                continue;
            const QPoint centre(x, y);
            QRect iconRect(0, 0, d->iconSize, d->iconSize);
            iconRect.moveCenter(centre);
            if (!action->isEnabled()) {
                painter.save();
                painter.setOpacity(painter.opacity() * 0.3);
                action->icon().paint(&painter, iconRect, Qt::AlignCenter, QIcon::Normal,
                                     QIcon::Off);
                painter.restore();
                continue;
            }
            const Slot slot(c, row);
            const bool pressed = slot == d->pressedSlot;
            const bool hovered = slot == d->hoverSlot;
            if ((pressed && hovered) || action->isChecked())
                d->renderCentred(painter, d->clickArt, centre, d->clickOffset);
            action->icon().paint(&painter, iconRect, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
            if (pressed || (nothingPressed && hovered))
                d->renderCentred(painter, d->hoverArt, centre, d->hoverOffset);
        }
    }
}

// Reports opening after the base class has run; hideEvent mirrors it, and the constructor routes
// both to the handle.
void ToolBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit opened(true);
}

void ToolBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit opened(false);
}

} // namespace UI
