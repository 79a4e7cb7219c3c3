/*
 * Maps each status to a fixed English phrase; the strings are literals, so callers may keep the
 * pointer and must not free it.
 */
#include "ImageStatus.h"

namespace image {

const char *describe(ImageStatus status)
{
    switch (status) {
    case ImageStatus::Ok:
        return "ok";
    case ImageStatus::GenericError:
        return "damaged picture";
    case ImageStatus::InvalidParameter:
        return "invalid request";
    case ImageStatus::OutOfMemory:
        return "too large for memory";
    case ImageStatus::Aborted:
        return "stopped";
    case ImageStatus::FileNotFound:
        return "no such file";
    case ImageStatus::ValueOverflow:
        return "file too large";
    case ImageStatus::AccessDenied:
        return "cannot be read";
    case ImageStatus::UnknownImageFormat:
        return "not a picture";
    case ImageStatus::PropertyNotFound:
        return "no such property";
    }
    // Reached only by a value that matches no enumerator, such as 4 cast to ImageStatus.
    return "unknown error";
}

} // namespace image
