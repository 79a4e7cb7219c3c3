#include "platform/Desktop.h"

#include "QtIcon.h"

#include <QByteArray>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QUrl>

#include <memory>
#include <png.h>
#include <utility>

namespace platform {
namespace {

Rect toRect(const QRect &r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

Rect primaryScreenRect()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? toRect(screen->geometry()) : Rect{};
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

namespace {

// The icon's PNG files are read with libpng itself: the toolkit's reader loads every image plugin
// to ask whether it reads PNG, which costs start-up time and memory the mascot never uses.
QImage readPng(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.constData(),
                                         static_cast<std::size_t>(bytes.size())) == 0)
        return {};
    // Blue, green, red, alpha in memory is the toolkit's 32-bit pixel on a little-endian machine.
    png.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
    if (image.isNull() ||
        png_image_finish_read(&png, nullptr, image.bits(),
                              static_cast<png_int_32>(image.bytesPerLine()), nullptr) == 0) {
        png_image_free(&png);
        return {};
    }
    return image;
}

} // namespace

bool openUrl(const std::string &url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

Icon applicationIcon()
{
    auto pixels = std::make_shared<Icon::Pixels>();
    pixels->read = [] {
        QIcon icon;
        for (const int size : {16, 24, 32, 48, 64, 72, 96, 128}) {
            const QImage image = readPng(QStringLiteral(":/icons/tumbo-%1.png").arg(size));
            if (!image.isNull())
                icon.addPixmap(QPixmap::fromImage(image));
        }
        return icon;
    };
    return Icon(std::move(pixels));
}

} // namespace platform
