/*
 * A centred line edit for renaming a layer, with white text in all three palette groups, its
 * length capped at the layer's maximum name length, and a drop shadow drawn from artwork centred
 * behind it. Return or Enter ends the edit and emits renamed, Escape ends it without emitting, and
 * losing focus ends it as Return does. finish lets only its first call after each show act, since
 * one edit can reach it from a key press, its release and the focus-out that closing can bring.
 */
#include "xsheet/LayerRenameWidget.h"

#include "scene/Layer.h"

#include <QGraphicsEffect>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

namespace UI {

namespace {

// The field's drop shadow: the whole artwork centred on the field.
class ShadowEffect : public QGraphicsEffect
{
public:
    explicit ShadowEffect(QObject* parent)
        : QGraphicsEffect(parent)
        , m_artwork(QStringLiteral(":/xsheet/LayerRenameShadow.svg"))
    {
    }

    // The box is the artwork's 90 by 38 centred on the field, united with the field.
    QRectF boundingRectFor(const QRectF& r) const override
    {
        // Never smaller than the field itself, which would cut a wide field off.
        return QRectF(r.center().x() - m_size.width() / 2.0, r.center().y() - m_size.height() / 2.0,
                      m_size.width(), m_size.height())
            .united(r);
    }

protected:
    // The artwork goes down first and the field's own pixmap after, so the field sits on its
    // shadow.
    void draw(QPainter* painter) override
    {
        QPoint offset;
        // NoPad keeps the pixmap at the field's own size; offset receives where it must be drawn.
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
        const QRectF r = sourceBoundingRect(Qt::LogicalCoordinates);
        const QPointF topLeft(r.center().x() - m_size.width() / 2.0, r.center().y() - m_size.height() / 2.0);
        painter->drawPixmap(topLeft, m_artwork.pixmap(m_size, painter->device()->devicePixelRatioF()));
        painter->drawPixmap(offset, source);
    }

private:
    QIcon m_artwork;
    QSize m_size{90, 38};
};

bool isEscape(int key)
{
    return key == Qt::Key_Escape;
}

bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

LayerRenameWidget::LayerRenameWidget(QWidget* parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignCenter);
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Text, QColor(QStringLiteral("#FFFFFF")));
    setPalette(p);
    setProperty("X-Sheet layer rename", true);
    setFocusPolicy(Qt::ClickFocus);
    setMaxLength(Model::Layer::maximumNameLength);
    setGraphicsEffect(new ShadowEffect(this));
}

void LayerRenameWidget::finish(bool commit)
{
    // Only the first call since the last show emits or closes.
    if (m_finished)
        return;
    m_finished = true;
    if (commit)
        emit renamed(text());
    close();
}

void LayerRenameWidget::showEvent(QShowEvent* event)
{
    // Reset at each showing, so the same widget can be shown for another rename.
    m_finished = false;
    QLineEdit::showEvent(event);
}

bool LayerRenameWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes these keys arrive as key events here instead of triggering
        // a window shortcut.
        if (isEscape(key->key()) || isReturn(key->key())) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
    // A release is handled too, so the base class never sees it; after the press it reaches
    // finish, which then does nothing.
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEscape(key->key()) || isReturn(key->key())) {
            // Only Return and Enter commit; Escape closes without emitting.
            finish(isReturn(key->key()));
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::ToolTip:
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tr("Set Layer Name"), this);
        return true;
    default:
        break;
    }
    return QLineEdit::event(event);
}

void LayerRenameWidget::focusOutEvent(QFocusEvent* event)
{
    // Losing focus keeps the typed name, as Return does.
    finish(true);
    QLineEdit::focusOutEvent(event);
}

} // namespace UI
