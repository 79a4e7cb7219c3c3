#pragma once

#include "AnimationWindow.h"
#include "FrameClock.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace image {
class Image;
} // namespace image
namespace platform {
class UiCallChannel;
} // namespace platform

namespace animation {

// The animation worker: one thread at a time that prepares a picture and plays it in a window,
// with its stop request. The object owns the thread and stops it when it goes away.
//
// The window's handlers for the worker's calls run while the worker waits for them, so they must
// not call stop() or start(). AnimationWindow::animationFailed() is the exception: it is posted
// after the worker has finished, and it is the place to stop that worker and start the next.
class AnimationWorker {
public:
    AnimationWorker(AnimationWindow &window, platform::UiCallChannel &channel,
                    FrameClock &clock = FrameClock::steady());
    ~AnimationWorker();
    AnimationWorker(const AnimationWorker &) = delete;
    AnimationWorker &operator=(const AnimationWorker &) = delete;

    // UI thread, when no worker runs (none was started, or stop() has returned since): starts a
    // worker on `name`. Returns false when the thread could not be created.
    bool start(std::u16string name);

    // UI thread: lowers the ready flag and, when a worker runs, makes it stop and waits for its
    // end while serving its window calls. No window call of that worker runs after the stop was
    // asked, and a failure it had not yet reported is dropped; the window then releases its
    // frames. Returns within milliseconds, also
    // while the worker waits out a long frame delay, reads a file or builds its masks.
    void stop();

    // UI thread: nobody can see the pet (it is hidden, the session locked or the display off):
    // the running worker, and any started later, make and show no frame until resume(), which
    // goes on at once at the frame the worker's clock says.
    void pause();
    void resume();

    // A worker was started and stop() has not returned since.
    bool isRunning() const { return m_thread.joinable(); }

    // The thread procedure: prepares the picture, plays it until stopped, cleans up, and as its
    // very last action posts animationFailed() when the picture could not be opened or has no
    // frame.
    struct Run;
    void AnimateThread(const std::u16string &name, const std::shared_ptr<Run> &run);

private:
    AnimationWindow &m_window;
    platform::UiCallChannel &m_channel;
    FrameClock &m_clock;
    std::thread m_thread;
    std::shared_ptr<Run> m_run;
    bool m_paused = false;
};

// The shared state of the running worker, under the two process-wide locks.

// Guards g_bAnimReady and the writing of g_pCurImage; taken before g_csDraw.
extern std::mutex g_csState;
// Serialises the worker's use of its image once the ready flag is 1; the pet window's paint
// takes it after g_csState, as the worker's image was once drawn from there.
extern std::mutex g_csDraw;
// 1 while the worker is in its frame loop and the window may paint its frame. Under g_csState.
extern int g_bAnimReady;
// The image of the running worker; keeps its value after the worker ends. Under g_csState.
extern image::Image *g_pCurImage;

// The pet window's worker, as the rest of the program names it: StartAnimation() and
// StopAnimation() act on the worker registered with setAnimationWorker(), and g_hAnimThread says
// whether it runs.
void setAnimationWorker(AnimationWorker *worker);
bool StartAnimation(const char16_t *name);
void StopAnimation();

struct AnimationThreadHandle {
    bool joinable() const;
};
extern const AnimationThreadHandle g_hAnimThread;

} // namespace animation
