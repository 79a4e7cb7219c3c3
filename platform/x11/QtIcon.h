#pragma once

#include "platform/Icon.h"

#include <QIcon>

// The toolkit's side of the icon handle.
struct platform::Icon::Pixels {
    QIcon icon;
};

namespace platform {

// The toolkit's icon a handle holds; a null icon for a null handle.
inline QIcon toQIcon(const Icon &icon)
{
    return icon.isNull() ? QIcon() : icon.pixels()->icon;
}

} // namespace platform
