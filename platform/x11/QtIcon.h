#pragma once

#include "platform/Icon.h"

#include <QIcon>

#include <functional>
#include <mutex>

// The toolkit's side of the icon handle.
struct platform::Icon::Pixels {
    // Read at the first use: the tray icon comes after the pet's first frame, and reading every
    // size at start-up would come before it.
    std::function<QIcon()> read;
    mutable std::once_flag readOnce;
    mutable QIcon icon;
};

namespace platform {

// The toolkit's icon a handle holds; a null icon for a null handle.
inline QIcon toQIcon(const Icon &icon)
{
    if (icon.isNull())
        return QIcon();
    const Icon::Pixels &pixels = *icon.pixels();
    std::call_once(pixels.readOnce, [&pixels] {
        if (pixels.read)
            pixels.icon = pixels.read();
    });
    return pixels.icon;
}

} // namespace platform
