#pragma once

#include "AnimationWindow.h"
#include "Placement.h"

#include <cstdint>
#include <mutex>
#include <thread>

namespace image {
class Image;
} // namespace image
namespace platform {
class UiCallChannel;
} // namespace platform

// Guards g_bAnimReady and the writing of g_pCurImage; taken before g_csDraw.
extern std::mutex g_csState;
// Serialises every use of the image once the ready flag is 1, on both threads.
extern std::mutex g_csDraw;

// The running worker; empty when none runs. Written by the UI thread only.
extern std::thread g_hAnimThread;
// 1 while the worker is in its frame loop and g_pCurImage may be used. Under g_csState.
extern int g_bAnimReady;
// The image of the running worker; keeps its value after the worker ends. Under g_csState.
extern image::Image *g_pCurImage;

// The pet window the worker plays in and the channel its window calls go through. Set by the UI
// thread before the first StartAnimation and changed only while no worker runs.
//
// The window's handlers for the worker's calls run while the worker waits for them, so they must
// not call StopAnimation() or StartAnimation(). animationFailed() is the exception: it is posted
// after the worker has finished, and it is the place to stop that worker and start the next.
void setAnimationMainWindow(AnimationWindow *window, platform::UiCallChannel *channel);

// UI thread, when no worker runs (none was started, or StopAnimation() has returned since):
// starts a worker on `name`, which must stay unchanged until StopAnimation() has returned.
// Returns false when the thread could not be created.
bool StartAnimation(const char16_t *name);

// UI thread: lowers the ready flag and, when a worker runs, makes it stop and waits for its end
// while serving its window calls. No window call of that worker runs after the stop was asked,
// and a failure it had not yet reported is dropped. Returns within milliseconds, also while the
// worker waits out a long frame delay or builds its masks.
void StopAnimation();

// The thread procedure of the worker StartAnimation() creates: prepares the picture, plays it until
// stopped, cleans up, and as its very last action posts animationFailed() when the picture could
// not be opened or has no frame.
unsigned AnimateThread(const char16_t *name);
