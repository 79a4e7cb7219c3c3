#pragma once

#include "animation/AnimationWindow.h"
#include "animation/Placement.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A pet window for tests and benchmarks without a display: it records every call the worker
// makes, with the time, the thread and what it was given. The calls come on the UI thread, where
// the recording is read, except the frames a window that takes them from the worker records
// there; read the recording after stop() then.
class RecordingWindow : public animation::AnimationWindow {
public:
    // A presented frame is recorded as Shape (only when it carries a new shape), then Draw.
    enum class Kind { Placement, Move, Foreground, Shape, Draw, Failed, Mark };

    struct Call {
        Kind kind = Kind::Mark;
        std::chrono::steady_clock::time_point time;
        std::thread::id thread;
        int readyFlag = 0;           // g_bAnimReady while the call ran
        animation::Placement moveTo; // Move
        int width = 0;               // Move, Draw
        int height = 0;              // Move, Draw
        std::uint32_t index = 0;     // Shape, Draw: the frame's index
        platform::Region shape;      // Shape
        std::uint32_t probe = 0;     // Draw: the frame's pixel at the probe point
        std::u16string name;         // Failed
        image::ImageStatus status = image::ImageStatus::Ok; // Failed
    };

    explicit RecordingWindow(platform::Rect screen = {0, 0, 1920, 1080}, int probeX = 1,
                             int probeY = 0);

    // The saved position the next placementContext() gives; a move stores its own there, as the
    // pet window does.
    void setSavedPosition(std::int32_t x, std::int32_t y);
    std::int32_t savedX() const { return m_posX; }
    std::int32_t savedY() const { return m_posY; }

    animation::PlacementContext placementContext() override;
    void moveWindow(int x, int y, int width, int height) override;
    void setForegroundWindow() override;
    void presentFrame(const animation::FrameHandOff &frame) override;
    bool presentFrameFromWorker(const animation::FrameHandOff &frame) override;
    // Whether presentFrameFromWorker() takes frames; it declines them by default.
    void setTakesFramesFromWorker(bool takes) { m_takesFramesFromWorker = takes; }
    void releaseFrames() override;
    void animationFailed(const std::u16string &name, image::ImageStatus status) override;

    // How often the window was told to let go of its frames, which comes after the calls of the
    // worker that ended.
    int releases() const { return m_releases; }
    // Records a mark, such as "the stop was asked here".
    void mark();
    void clear() { m_calls.clear(); }

    // Run inside the matching call, after it has been recorded.
    void setDrawHook(std::function<void()> hook) { m_drawHook = std::move(hook); }
    void setShapeHook(std::function<void()> hook) { m_shapeHook = std::move(hook); }
    void setFailureHook(std::function<void()> hook) { m_failureHook = std::move(hook); }

    // Only while no worker runs, or when all calls come on the UI thread.
    const std::vector<Call> &calls() const { return m_calls; }
    std::vector<Call> callsOf(Kind kind) const;
    int count(Kind kind) const;
    std::vector<Call> callsAfterLastMark() const;

private:
    Call &record(Kind kind);
    Call &recordWithFlag(Kind kind, int readyFlag);
    void recordFrame(const animation::FrameHandOff &frame, int readyFlag);

    platform::Rect m_screen;
    int m_probeX;
    int m_probeY;
    std::int32_t m_posX = -1;
    std::int32_t m_posY = -1;
    std::vector<Call> m_calls;
    std::function<void()> m_drawHook;
    std::function<void()> m_shapeHook;
    std::function<void()> m_failureHook;
    bool m_takesFramesFromWorker = false;
    int m_releases = 0;
    // Frames taken from the worker are recorded while the UI thread may count them.
    mutable std::mutex m_recordLock;
};
