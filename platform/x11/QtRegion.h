#pragma once

#include "platform/Region.h"

#include <QRegion>

namespace platform {

// The toolkit's region of the same pixels, banded as `region` is.
QRegion toQRegion(const Region &region);

} // namespace platform
