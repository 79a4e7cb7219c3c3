/*
 * Answers questions about the primary screen, its work area and the cursor through Qt's static
 * calls, and keeps no state of its own.
 */
#include "Desktop.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QUrl>

namespace platform {
namespace {

Rect toRect(const QRect &r)
{
    // QRect::right() is left + width - 1, so the exclusive edges come from the size: left 0 and
    // width 1920 give right 1920, not 1919.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

Size primaryScreenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    const QSize size = screen->geometry().size();
    return {size.width(), size.height()};
}

Rect primaryWorkArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? toRect(screen->availableGeometry()) : Rect{};
}

Point cursorPos()
{
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

bool openUrl(const std::string &url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 72, 96, 128})
        icon.addFile(QStringLiteral(":/icons/tumbo-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace platform
