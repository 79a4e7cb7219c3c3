#pragma once

#include <functional>

namespace image {

// Asked between steps of long image work (reading a file, scanning its records, decoding rows,
// building shapes); when it says yes, the work ends early and reports Aborted. An empty check
// never stops.
using StopCheck = std::function<bool()>;

inline bool stopRequested(const StopCheck &check)
{
    return check && check();
}

} // namespace image
