#pragma once

#include "image/ImageStatus.h"
#include "platform/Region.h"

#include <QImage>

#include <cstdint>
#include <string>

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The pet window as the animation worker sees it. The worker makes every call below on the UI
// thread through the call channel, waiting for each (animationFailed() alone is posted), except
// savedX() and savedY(), which it reads and overwrites directly while it prepares: the UI thread
// touches them only while no worker runs.
class AnimationWindow {
public:
    virtual ~AnimationWindow() = default;

    virtual std::int32_t &savedX() = 0; // m_nPosX
    virtual std::int32_t &savedY() = 0; // m_nPosY

    virtual ScreenSize primaryScreenSize() = 0;
    virtual void moveWindow(int x, int y, int width, int height) = 0;
    virtual void setForegroundWindow() = 0;
    // Returns false when the window refuses the shape; it then keeps its previous one.
    virtual bool setWindowRgn(const platform::Region &shape) = 0;
    virtual void drawFrame(const QImage &frame) = 0;
    // The picture could not be opened or has no frame. Runs from the UI thread's event loop after
    // the worker has cleaned up, so it may call StopAnimation() and StartAnimation(); it does not
    // run when that worker was stopped first.
    virtual void animationFailed(const std::u16string &name, image::ImageStatus status) = 0;
};
