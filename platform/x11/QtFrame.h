#pragma once

#include "image/Frame.h"

#include <QImage>

namespace platform {

// The frame as a QImage over the same pixels, which it holds a share of for as long as it lives:
// nothing is copied, and the toolkit, which sees the pixels as read-only, copies them before it
// would write.
QImage toQImage(const image::Frame &frame);

// A frame of its own with the picture's pixels, converted to premultiplied ARGB unless the picture
// is one of the frame's formats already.
image::Frame toFrame(const QImage &picture);

} // namespace platform
