#pragma once

#include "platform/Icon.h"

#include <windows.h>

// Windows' side of the icon handle: the icon at the two sizes the system draws it, each owned by
// the handle.
struct platform::Icon::Pixels {
    Pixels(HICON largeHandle, HICON smallHandle)
        : largeIcon(largeHandle)
        , smallIcon(smallHandle)
    {}
    ~Pixels()
    {
        if (largeIcon != nullptr)
            DestroyIcon(largeIcon);
        if (smallIcon != nullptr)
            DestroyIcon(smallIcon);
    }
    Pixels(const Pixels &) = delete;
    Pixels &operator=(const Pixels &) = delete;

    // SM_CXICON: the About box and the Alt+Tab list.
    HICON largeIcon;
    // SM_CXSMICON: the tray and a window's title bar.
    HICON smallIcon;
};

namespace platform {

enum class IconSize { Large, Small };

// The icon a handle holds at `size`; null for a null handle.
inline HICON toHicon(const Icon &icon, IconSize size)
{
    if (icon.isNull())
        return nullptr;
    return size == IconSize::Large ? icon.pixels()->largeIcon : icon.pixels()->smallIcon;
}

} // namespace platform
