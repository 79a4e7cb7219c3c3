#pragma once

#include "AnimationWindow.h"
#include "FrameMask.h"
#include "FrameSet.h"
#include "StopRequest.h"
#include "image/ImageStatus.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class UiCallChannel;
} // namespace platform

namespace animation {

// One worker's run on one picture: preparation, the frame loop until a stop, and the clean-up.
class AnimationRun {
public:
    AnimationRun(AnimationWindow &window, platform::UiCallChannel &channel, StopRequest &stop);
    ~AnimationRun();
    AnimationRun(const AnimationRun &) = delete;
    AnimationRun &operator=(const AnimationRun &) = delete;

    // Plays the picture `name` until a stop. Returns Ok, or why the picture could not be played.
    image::ImageStatus play(const char16_t *name);

private:
    image::ImageStatus open(const char16_t *name);
    bool placeWindow();
    bool prepareFrames();
    void markRepeatedShapes();
    bool raiseReadyFlag();
    void runFrameLoop();
    bool windowCall(const std::function<void()> &work);
    void cleanUp();

    AnimationWindow &m_window;
    platform::UiCallChannel &m_channel;
    StopRequest &m_stop;
    std::unique_ptr<FrameSet> m_frames;
    std::vector<FrameMask> m_masks;
    // Whether frame k has the shape of the frame before it, so the window needs no new one.
    std::vector<bool> m_sameShapeAsPrevious;
};

} // namespace animation
