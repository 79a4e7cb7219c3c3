#pragma once

#include "AnimationWindow.h"
#include "FrameMask.h"
#include "FrameSet.h"
#include "StopRequest.h"
#include "image/ImageStatus.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class UiCallChannel;
} // namespace platform

namespace animation {

// Where a looping picture's schedule stands: frame `shown` is the last one past, and the one after
// it is due at `nextDue`.
struct ScheduleSpot {
    std::uint32_t shown = 0;
    StopRequest::Clock::time_point nextDue;
};

// The schedule at `now` after a pause, as if every frame had played: the frames whose time passed
// are skipped (whole loops at once), so the next one shown is the one the clock says, and it is
// due at once or, where the pause ended within the frame before it, at its own time.
ScheduleSpot skipMissedFrames(const std::vector<int> &delaysMs, ScheduleSpot spot,
                              StopRequest::Clock::time_point now);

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
    void catchUp(std::uint32_t &k, StopRequest::Clock::time_point &due) const;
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
