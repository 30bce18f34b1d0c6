/*
 * Draws and drives the exposure sheet's horizontal header, where each section is a button row
 * above a name area and the model's layer type decides which buttons exist. The press, move and
 * release handlers record the section and sub-control where a press began and the ones now under
 * the pointer. paintSection reads that state, and the hover state, to tint a part. A click is
 * applied only when the release lands on the section tracked last and on the part where the press
 * began. Tooltips, hover tracking and double clicks all locate parts through the same hitTest.
 */
#include "xsheet/XSheetHeader.h"

#include "models/SceneModel.h"
#include "settings/Settings.h"
#include "xsheet/XSheetCommands.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace UI {

using Roles = Model::SceneModel::Roles;

namespace {

// True only when a current scene exists, it holds a scene object, and that object reports audio as
// available; each link is checked before it is used.
bool sceneHasAudio()
{
    Model::KWScene* const current = Model::KWScene::currentKWScene();
    return current && current->scene() && current->scene()->isAudioAvailable();
}

} // namespace

// Holds the scaled metrics, gradients, icons and pointer-tracking state. A section of -1 or a part
// of None means there is none.
class XSheetHeader::XSheetHeaderPrivate
{
public:
    // Recomputes every metric from the UI scale fraction; at a scale of 1.5 the button row is 42
    // pixels, the name area 24 and the font 16. The gradients depend on these heights, so they are
    // rebuilt last.
    void updateSizes()
    {
        float const s = Model::Settings::instance()->UIScaleFraction();
        buttonRowHeight = int(28 * s);
        nameAreaHeight = int(16 * s);
        fontPixelSize = int(11 * s);
        iconSize = QSize(int(19 * s), int(17 * s));
        updateGradient();
    }

    // The name area's gradient starts one pixel below the button row's height, so both gradients
    // must be rebuilt whenever buttonRowHeight changes.
    void updateGradient()
    {
        buttonRowGradient = QLinearGradient(0, 1, 0, buttonRowHeight);
        buttonRowGradient.setColorAt(0, QColor(100, 96, 92));
        buttonRowGradient.setColorAt(1, QColor(116, 112, 108));
        nameAreaGradient =
            QLinearGradient(0, buttonRowHeight + 1, 0, buttonRowHeight + nameAreaHeight);
        nameAreaGradient.setColorAt(0, QColor(92, 88, 84));
        nameAreaGradient.setColorAt(1, QColor(116, 112, 108));
    }

    QLinearGradient buttonRowGradient;
    QLinearGradient nameAreaGradient;
    // Translucent overlays laid over a part after its icon is drawn: a light one on hover and a
    // dark one while pressed.
    QColor hoverColor{255, 255, 255, 26};
    QColor pressedColor{0, 0, 0, 26};
    QIcon audioOn{QStringLiteral(":/xsheet/audioOn.svg")};
    QIcon audioOff{QStringLiteral(":/xsheet/audioOff.svg")};
    QIcon linkOn{QStringLiteral(":/xsheet/linkOn.svg")};
    QIcon linkOff{QStringLiteral(":/xsheet/linkOff.svg")};
    QIcon visibilityOn{QStringLiteral(":/xsheet/visibilityOn.svg")};
    QIcon visibilityOff{QStringLiteral(":/xsheet/visibilityOff.svg")};
    QSize iconSize;
    int fontPixelSize = 11;
    int buttonRowHeight = 28;
    int nameAreaHeight = 16;
    // Both positions are in header coordinates, the viewport x plus offset(), which is what
    // hitTest compares against sectionPosition.
    QPoint pressPosition;
    QPoint releasePosition;
    // hoverSection and hoverPart follow the pointer. During a press, pressedSection and
    // partUnderPointer follow it too, while pressedSectionAtPress and partAtPress keep where the
    // press began.
    int hoverSection = -1;
    SubControl hoverPart = None;
    int pressedSection = -1;
    int pressedSectionAtPress = -1;
    SubControl partUnderPointer = None;
    SubControl partAtPress = None;
};

XSheetHeader::XSheetHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
    , d(std::make_unique<XSheetHeaderPrivate>())
{
    // Sizes must exist before the fixed height is taken from them.
    d->updateSizes();
    // Without this attribute the HoverEnter and HoverMove cases in event() would not arrive.
    setAttribute(Qt::WA_Hover, true);
    setFixedHeight(d->buttonRowHeight + d->nameAreaHeight);
    setSectionResizeMode(QHeaderView::ResizeToContents);
    setSectionsMovable(false);
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionDoubleClicked, this, &XSheetHeader::OnSectionDoubleClicked);
}

XSheetHeader::~XSheetHeader() = default;

int XSheetHeader::buttonRowHeight() const
{
    return d->buttonRowHeight;
}

// Re-derives the sizes from the current UI scale, refits the fixed height to them, and repaints
// and relays out the header.
void XSheetHeader::updateUISize()
{
    d->updateSizes();
    setFixedHeight(d->buttonRowHeight + d->nameAreaHeight);
    viewport()->update();
    updateGeometry();
}

// p is in header coordinates. Anything below the button row is the name area, whatever the type
// and even without a model. Types 1 to 3 split the row in two: for a section 40 wide at position
// 0, x from 19 on hits the right button and x below 19 the left one. Types 4 and 5 have one button
// across the row, and other types have none.
XSheetHeader::SubControl XSheetHeader::hitTest(int section, QPoint const& p) const
{
    if (p.y() > d->buttonRowHeight)
        return NameArea;
    if (!model())
        return None;
    switch (model()->headerData(section, Qt::Horizontal, Roles::LayerTypeRole).toInt()) {
    case 1:
    case 2:
    case 3:
        return p.x() - sectionPosition(section) >= sectionSize(section) / 2 - 1 ? RightButton
                                                                                : LeftButton;
    case 4:
    case 5:
        return LeftButton;
    default:
        return None;
    }
}

// Flips one header flag per click. For types 1 to 3 the left button toggles linked and the right
// one visible. Type 5 has only the linked toggle. These go through XSheetCommands. Name-area
// clicks and other types do nothing.
void XSheetHeader::sectionClicked(int section, SubControl part)
{
    QAbstractItemModel* const m = model();
    if (!m)
        return;
    int const type = m->headerData(section, Qt::Horizontal, Roles::LayerTypeRole).toInt();
    switch (type) {
    case 1:
    case 2:
    case 3:
        if (part == LeftButton)
            XSheetCommands::setLayerLinked(
                section, !m->headerData(section, Qt::Horizontal, Roles::LayerLinkedRole).toBool());
        else if (part == RightButton)
            XSheetCommands::setLayerVisible(
                section, !m->headerData(section, Qt::Horizontal, Roles::LayerVisibleRole).toBool());
        break;
    case 5:
        if (part == LeftButton)
            XSheetCommands::setLayerLinked(
                section, !m->headerData(section, Qt::Horizontal, Roles::LayerLinkedRole).toBool());
        break;
    case 4:
        // Muting is a listening aid, not an edit: no undo step.
        if (part == LeftButton)
            m->setHeaderData(section, Qt::Horizontal,
                             !m->headerData(section, Qt::Horizontal, Roles::LayerAudibleRole).toBool(),
                             Roles::LayerAudibleRole);
        break;
    default:
        break;
    }
}

void XSheetHeader::mousePressEvent(QMouseEvent* event)
{
    // Right-button presses go straight to the base class and leave the press-tracking state as it
    // was.
    if (event->buttons() & Qt::RightButton) {
        QHeaderView::mousePressEvent(event);
        return;
    }
    // hoverSection is -1 while the base class handles the press, so any repaint it triggers shows
    // no hover tint; the value is restored afterwards.
    int const hover = d->hoverSection;
    d->hoverSection = -1;
    QHeaderView::mousePressEvent(event);
    d->hoverSection = hover;
    QPoint const pos = event->position().toPoint();
    d->pressPosition = QPoint(pos.x() + offset(), pos.y());
    // The running and the starting press section both begin as the section under the pointer, or
    // -1 over no section; -1 at press makes mouseMoveEvent skip tracking.
    d->pressedSection = d->pressedSectionAtPress = logicalIndexAt(pos.x());
    d->partUnderPointer = d->partAtPress = hitTest(d->pressedSection, d->pressPosition);
    updateSection(d->pressedSection);
}

void XSheetHeader::mouseMoveEvent(QMouseEvent* event)
{
    // With no button down, any leftover pressed section is dropped. During a press that began on a
    // section, the section and part under the pointer are tracked. The old and new sections are
    // repainted only when either changes, so the pressed tint follows the pointer on and off the
    // starting part.
    if (!(event->buttons() & Qt::RightButton)) {
        QPoint const pos = event->position().toPoint();
        if (event->buttons() == Qt::NoButton) {
            d->pressedSection = -1;
        } else if (d->pressedSectionAtPress != -1) {
            int const old = d->pressedSection;
            SubControl const oldPart = d->partUnderPointer;
            d->pressedSection = logicalIndexAt(pos.x());
            d->partUnderPointer = hitTest(d->hoverSection, QPoint(pos.x() + offset(), pos.y()));
            if (old != d->pressedSection || oldPart != d->partUnderPointer) {
                updateSection(old);
                updateSection(d->pressedSection);
            }
        }
    }
    QHeaderView::mouseMoveEvent(event);
}

void XSheetHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::RightButton) {
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    // Repaints the section that may show the pressed tint before it is cleared below.
    updateSection(d->pressedSection);
    QPoint const pos = event->position().toPoint();
    int const section = logicalIndexAt(pos.x());
    d->releasePosition = QPoint(pos.x() + offset(), pos.y());
    // pressedSection holds the section under the pointer at the last move, so this asks whether
    // the release is still over it. The click needs the same part as at press too. The state is
    // cleared before the base class runs, and the click is applied only afterwards.
    if (d->pressedSection == section && section != -1) {
        SubControl const part = hitTest(section, d->releasePosition);
        d->pressedSection = -1;
        QHeaderView::mouseReleaseEvent(event);
        if (part == d->partAtPress)
            sectionClicked(section, d->partAtPress);
    } else {
        d->pressedSection = -1;
        QHeaderView::mouseReleaseEvent(event);
    }
}

void XSheetHeader::OnSectionDoubleClicked(int section)
{
    QAbstractItemModel* const m = model();
    // Acts only when the press and the last release both hit the name area. Type 1 to 3 layers
    // emit their name rectangle in section-local coordinates, as wide as the section's contents.
    // Type 4 asks for an offset, starting from the section's display value.
    if (!m || d->partAtPress != hitTest(section, d->releasePosition) || d->partAtPress != NameArea)
        return;
    int const type = m->headerData(section, Qt::Horizontal, Roles::LayerTypeRole).toInt();
    if (type >= 1 && type <= 3) {
        int const width = sectionSizeFromContents(section).width();
        emit doubleClickedLayer(section, QRect(0, d->buttonRowHeight, width, d->nameAreaHeight));
    } else if (type == 4) {
        XSheetCommands::askForAudioOffset(this, m->headerData(section, Qt::Horizontal, Qt::DisplayRole).toDouble());
    }
}

// Returns the section under viewport x only when the model marks it as a visual layer; it returns
// -1 without a model or over any other section.
int XSheetHeader::visualLayerSectionAt(QHeaderView const* view, int x)
{
    int const section = view->logicalIndexAt(x);
    QAbstractItemModel const* const m = view->model();
    if (!m || !m->headerData(section, Qt::Horizontal, Roles::IsVisualLayerRole).toBool())
        return -1;
    return section;
}

void XSheetHeader::contextMenuEvent(QContextMenuEvent* event)
{
    // Emits even off a visual layer, then with -1 as the section, so receivers must handle that.
    emit rightClickedLayer(visualLayerSectionAt(this, event->pos().x()), event->globalPos());
}

bool XSheetHeader::event(QEvent* event)
{
    switch (event->type()) {
    // The tooltip text depends on the type and the part under the pointer. The shortcut hints [V]
    // and [-] are added only for the column current in the parent view's selection model, if the
    // parent is an item view.
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        QString text;
        if (QAbstractItemModel* const m = model()) {
            int const section = logicalIndexAt(help->pos().x());
            SubControl const part = hitTest(section, QPoint(help->pos().x() + offset(), help->pos().y()));
            int const type = m->headerData(section, Qt::Horizontal, Roles::LayerTypeRole).toInt();
            auto const header = [m, section](int role) {
                return m->headerData(section, Qt::Horizontal, role);
            };
            auto* const view = qobject_cast<QAbstractItemView*>(parentWidget());
            bool const current =
                view && view->selectionModel() && view->selectionModel()->currentIndex().column() == section;
            bool const audio = sceneHasAudio();
            if (type >= 1 && type <= 3) {
                if (part == NameArea) {
                    QString const name = header(Qt::DisplayRole).toString();
                    if (!name.isEmpty())
                        text = QHeaderView::tr("Layer Name: %1").arg(name);
                } else if (part == RightButton) {
                    text = header(Roles::LayerVisibleRole).toBool() ? QHeaderView::tr("Layer Visible")
                                                                    : QHeaderView::tr("Layer Hidden");
                    if (current)
                        text += QStringLiteral(" [V]");
                } else if (part == LeftButton) {
                    text = header(Roles::LayerLinkedRole).toBool() ? QHeaderView::tr("Layer Linked")
                                                                   : QHeaderView::tr("Layer Unlinked");
                    if (current)
                        text += QStringLiteral(" [-]");
                }
            } else if (type == 4) {
                // Without audio in the scene the button always reads "No Audio", and the name area
                // gets no tooltip.
                if (part == LeftButton)
                    text = !audio ? QHeaderView::tr("No Audio")
                           : header(Roles::LayerAudibleRole).toBool() ? QHeaderView::tr("Audio On")
                                                                      : QHeaderView::tr("Audio Muted");
                else if (part == NameArea && audio)
                    text = QHeaderView::tr("Audio Offset");
            } else if (type == 5 && part == LeftButton) {
                text = header(Roles::LayerLinkedRole).toBool() ? QHeaderView::tr("Annotations Linked")
                                                               : QHeaderView::tr("Annotations Unlinked");
            }
        }
        // With no text, any shown tooltip is hidden and the event is marked ignored. True is still
        // returned, so the base class never handles tooltip events.
        if (!text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        QPoint const pos = static_cast<QHoverEvent*>(event)->position().toPoint();
        int const section = logicalIndexAt(pos.x());
        SubControl const part = hitTest(section, QPoint(pos.x() + offset(), pos.y()));
        // HoverEnter always repaints; a move repaints only when the section or part changed, and
        // both the old and the new section are repainted so the tint moves across.
        if (event->type() == QEvent::HoverEnter || section != d->hoverSection || part != d->hoverPart) {
            int const old = d->hoverSection;
            d->hoverSection = section;
            d->hoverPart = part;
            updateSection(old);
            updateSection(section);
        }
        break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
        // The section is repainted before hoverSection is cleared; the deferred paint then sees -1
        // and draws no hover tint.
        updateSection(d->hoverSection);
        d->hoverSection = -1;
        break;
    default:
        break;
    }
    return QHeaderView::event(event);
}

void XSheetHeader::paintSection(QPainter* painter, QRect const& rect, int section) const
{
    // Without a model or with an invalid rectangle nothing is drawn, not even the background.
    QAbstractItemModel* const m = model();
    if (!m || !rect.isValid())
        return;
    auto const header = [m, section](int role) { return m->headerData(section, Qt::Horizontal, role); };
    float const s = Model::Settings::instance()->UIScaleFraction();
    QRect const buttons(rect.left(), rect.top(), rect.width(), d->buttonRowHeight);
    QRect const name(rect.left(), rect.top() + d->buttonRowHeight, rect.width(),
                     rect.height() - d->buttonRowHeight);

    painter->save();
    painter->fillRect(buttons, d->buttonRowGradient);
    painter->fillRect(name, d->nameAreaGradient);

    // While a press is tracked, hover tint is suppressed in every section. The pressed tint shows
    // only on the part where the press began, and only while the pointer is still over that
    // section and part.
    bool const pressRunning = d->pressedSectionAtPress != -1 && d->pressedSection != -1;
    auto const partFill = [&](SubControl part) -> QColor {
        if (d->pressedSection == section && d->pressedSectionAtPress == section
            && d->partUnderPointer == part && d->partAtPress == part)
            return d->pressedColor;
        if (!pressRunning && d->hoverSection == section && d->hoverPart == part)
            return d->hoverColor;
        return QColor();
    };
    auto const drawIcon = [&](QIcon const& icon, QRect const& area, QSize size, SubControl part) {
        // The pixmap is rendered at the device's pixel ratio, centred by its logical size, and the
        // tint then covers the whole part area over the icon.
        qreal const ratio = painter->device()->devicePixelRatioF();
        QPixmap const pixmap = icon.pixmap(size, ratio, QIcon::Normal, QIcon::Off);
        QSize const logical = pixmap.deviceIndependentSize().toSize();
        QRect target(QPoint(0, 0), logical);
        target.moveCenter(area.center());
        painter->drawPixmap(target, pixmap);
        QColor const fill = partFill(part);
        if (fill.isValid())
            painter->fillRect(area, fill);
    };

    int const type = header(Roles::LayerTypeRole).toInt();
    if (type == 4 || type == 5) {
        QRect const area = buttons.adjusted(2, 1, 0, 0);
        QIcon const& icon = type == 4 ? (header(Roles::LayerAudibleRole).toBool() ? d->audioOn : d->audioOff)
                                      : (header(Roles::LayerLinkedRole).toBool() ? d->linkOn : d->linkOff);
        drawIcon(icon, area, d->iconSize, LeftButton);
    } else if (type >= 1 && type <= 3) {
        // For a section 41 wide, half is 20, the left part is 20 wide and the right part starts
        // right after it and takes the other 21. Both parts drop the top 2 pixels of the row.
        int const half = rect.width() / 2;
        QRect const left(buttons.left(), buttons.top() + 2, buttons.width() - half - 1,
                         buttons.height() - 2);
        QRect const right(left.right() + 1, buttons.top() + 2, buttons.right() - left.right(),
                          buttons.height() - 2);
        auto const sized = [&](QRect const& part) {
            // The icon is capped to 2 pixels less than the part's width and 4 less than the row
            // height, so it never touches the part's edges.
            return QSize(std::min(d->iconSize.width(), part.width() - 2),
                         std::min(d->iconSize.height(), d->buttonRowHeight - 4));
        };
        drawIcon(header(Roles::LayerLinkedRole).toBool() ? d->linkOn : d->linkOff, left, sized(left),
                 LeftButton);
        drawIcon(header(Roles::LayerVisibleRole).toBool() ? d->visibilityOn : d->visibilityOff, right,
                 sized(right), RightButton);
    }

    painter->setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter->font();
    // The font follows the UI scale but never drops below 1 pixel.
    font.setPixelSize(std::max(1, int(11 * s)));
    font.setWeight(QFont::Weight(500));
    painter->setFont(font);
    painter->setPen(QColor(0, 0, 0, 128));
    int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    // Narrow sections keep the style's header margin; from a name width of 36 it is doubled.
    if (name.width() >= 36)
        margin *= 2;
    QString text;
    // For type 4 the display value is shown as whole frames, floored, so -2.5 shows as -3; a value
    // within 1e-12 of zero shows no text.
    if (type == 4) {
        double const offsetFrames = header(Qt::DisplayRole).toDouble();
        if (std::abs(offsetFrames) > 1e-12)
            text = QString::number(int(std::floor(offsetFrames)));
    } else {
        text = header(Qt::DisplayRole).toString();
    }
    int const room = name.width() - margin;
    // Eliding measures the whole text: only as many characters as could
    // take the room are measured, so that a long name costs what a short
    // one does. The ellipsis behind them keeps the cut visible.
    qsizetype const measured = std::max(0, room) + 1;
    // With room 50, any text longer than 51 characters is cut to 51 plus an ellipsis before
    // elidedText sees it; a negative room still keeps one character.
    if (text.size() > measured) {
        qsizetype length = measured;
        // Keeps a surrogate pair whole, so no lone high surrogate is left before the ellipsis.
        if (text.at(length - 1).isHighSurrogate())
            --length;
        text = text.left(length) + QChar(0x2026);
    }
    text = painter->fontMetrics().elidedText(text, Qt::ElideRight, room);
    painter->drawText(name.adjusted(0, 0, 0, -2), Qt::AlignCenter, text);

    painter->setRenderHint(QPainter::Antialiasing, false);
    // The right-edge separators are skipped only when this section ends flush with both the
    // sections' content and the widget's width.
    if (length() - offset() > rect.right() + 1 || width() > rect.right() + 1) {
        painter->setPen(QColor(84, 80, 76));
        painter->drawLine(QPointF(buttons.right() + 0.5, rect.top()),
                          QPointF(buttons.right() + 0.5, buttons.bottom() + 1));
        painter->setPen(QColor(78, 75, 72));
        painter->drawLine(QPointF(name.right() + 0.5, name.top() + 1),
                          QPointF(name.right() + 0.5, name.bottom() + 2));
    }
    // Top, bottom and the line between the two bands span the whole section; the half-pixel
    // offsets keep the 1-pixel lines crisp without antialiasing.
    painter->setPen(QColor(60, 56, 52));
    painter->drawLine(QPointF(rect.left(), rect.top() + 0.5), QPointF(rect.right() + 1, rect.top() + 0.5));
    painter->drawLine(QPointF(rect.left(), rect.bottom() + 0.5),
                      QPointF(rect.right() + 1, rect.bottom() + 0.5));
    painter->drawLine(QPointF(rect.left(), name.top() + 0.5), QPointF(rect.right() + 1, name.top() + 0.5));
    painter->restore();
}

} // namespace UI
