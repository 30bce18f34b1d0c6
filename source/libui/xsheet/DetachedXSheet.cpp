#include "xsheet/DetachedXSheet.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace UI {

namespace {

// Whether the window's frame, as saveGeometry() stored it, lies within the
// work area of one of the screens there are now. One stored on a larger
// screen, or on a screen that is gone, does not; restoreGeometry() would
// squeeze it onto a screen, over whatever is there (the main window's menus).
bool fitsAScreen(const QByteArray& geometry)
{
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    stream >> magic >> major >> minor >> frame;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || !frame.isValid())
        return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(), [&frame](const QScreen* screen) {
        return screen->availableGeometry().contains(frame);
    });
}

} // namespace

DetachedXSheet::DetachedXSheet(QWidget* parent)
    : QWidget(parent, Qt::Tool)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(tr("X-Sheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (parent)
        installEventFilter(parent);
}

QByteArray DetachedXSheet::savedGeometry() const
{
    return isVisible() ? saveGeometry() : m_savedGeometry;
}

void DetachedXSheet::setSavedGeometry(const QByteArray& geometry)
{
    m_savedGeometry = geometry;
}

void DetachedXSheet::setOpeningGeometry(const QRect& geometry)
{
    m_openingGeometry = geometry;
}

QRect DetachedXSheet::openingGeometry(const QRect& workArea, int width, bool onLeft,
                                      const QRect& screen, const QMargins& frame)
{
    const int frameWidth = std::min(width + frame.left() + frame.right(), screen.width());
    const int frameHeight = std::min(workArea.height(), screen.height());
    // A window that fits nowhere beside the work area covers its edge
    // instead, where the docked sheet stood.
    const int besideX = onLeft ? workArea.left() - frameWidth : workArea.right() + 1;
    const int x = std::clamp(besideX, screen.left(), screen.right() + 1 - frameWidth);
    const int y = std::clamp(workArea.top(), screen.top(), screen.bottom() + 1 - frameHeight);
    return QRect(x, y, frameWidth, frameHeight) - frame;
}

void DetachedXSheet::showEvent(QShowEvent* event)
{
    // A stored place that no screen has room for gives way to the opening
    // one, beside the main window's work area and below its menus.
    const bool restorable = !m_openingGeometry.isValid() || fitsAScreen(m_savedGeometry);
    const bool restored =
        !m_savedGeometry.isEmpty() && restorable && restoreGeometry(m_savedGeometry);
    if (!restored && m_openingGeometry.isValid())
        setGeometry(m_openingGeometry);
    QWidget::showEvent(event);
}

void DetachedXSheet::hideEvent(QHideEvent* event)
{
    m_savedGeometry = saveGeometry();
    QWidget::hideEvent(event);
}

void DetachedXSheet::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
    emit hidden();
}

void DetachedXSheet::keyPressEvent(QKeyEvent* event)
{
    emit keyPressed(event);
}

void DetachedXSheet::keyReleaseEvent(QKeyEvent* event)
{
    emit keyReleased(event);
}

} // namespace UI
