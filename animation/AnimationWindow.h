#pragma once

#include "frame/Frame.h"
#include "image/ImageStatus.h"
#include "platform/Region.h"

#include <cstdint>
#include <string>

namespace animation {

// What the worker needs to place a new picture: the primary screen's rectangle on the desktop
// and the saved position.
struct PlacementContext {
    platform::Rect screen;
    std::int32_t savedX = -1; // m_nPosX
    std::int32_t savedY = -1; // m_nPosY
};

// One frame as the worker hands it to the window: the window keeps it for every later paint.
struct FrameHandOff {
    std::uint32_t index = 0;
    // The frame's shape, or null when it is the shape the window already has; equal shapes are
    // known when the masks are built, so none is compared while playing.
    const platform::Region *shape = nullptr;
    // The composed frame; it shares its pixels with the worker's picture, which never writes
    // into a frame it has handed out.
    frame::Frame image;
};

// The pet window as the animation worker sees it. The worker makes every call below on the UI
// thread through the call channel, waiting for each (animationFailed() alone is posted), except
// presentFrameFromWorker(). Only values cross: the worker learns the saved position from
// placementContext() and hands back the placement it chose in moveWindow(), where the window
// stores it.
class AnimationWindow {
public:
    virtual ~AnimationWindow() = default;

    virtual PlacementContext placementContext() = 0;
    virtual void moveWindow(int x, int y, int width, int height) = 0;
    virtual void setForegroundWindow() = 0;
    virtual void presentFrame(const FrameHandOff &frame) = 0;
    // On the worker thread, with g_csState held and the ready flag up, for every frame after the
    // first of a picture: shows it as presentFrame() would, without waking the UI thread. Returns
    // false, having done nothing, when the window cannot; the frame then goes to presentFrame().
    virtual bool presentFrameFromWorker(const FrameHandOff &frame) = 0;
    // Once a worker has ended after a stop, on the UI thread: the frames it handed over will not
    // be shown again, and the window lets go of them, so that no paint shows one in the next
    // picture's window.
    virtual void releaseFrames() = 0;
    // The picture could not be opened or has no frame. Runs from the UI thread's event loop after
    // the worker has cleaned up, so it may call StopAnimation() and StartAnimation(); it does not
    // run when that worker was stopped first.
    virtual void animationFailed(const std::u16string &name, image::ImageStatus status) = 0;
};

} // namespace animation
