#pragma once

#include <cstdint>

namespace image {

// Outcome of an image operation. Callers tell Ok from failure; the other codes say why.
enum class ImageStatus : std::int32_t {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    PropertyNotFound = 19,
};

// A short English phrase for messages, such as "not a picture".
const char *describe(ImageStatus status);

} // namespace image
