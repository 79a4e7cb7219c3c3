#pragma once

#include "AnimationWindow.h"

#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {
class Image;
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
extern platform::Image *g_pCurImage;

// The pet window the worker plays in and the channel its window calls go through. Set once by
// the UI thread before the first StartAnimation.
void setAnimationMainWindow(AnimationWindow *window, platform::UiCallChannel *channel);

// UI thread, when no worker runs: starts a worker on `name`, which must stay unchanged until
// StopAnimation() has returned. Returns false when the thread could not be created.
bool StartAnimation(const char16_t *name);

// UI thread: lowers the ready flag and, when a worker runs, makes it stop and waits for its end
// while serving its window calls.
void StopAnimation();

// The worker's thread procedure.
unsigned AnimateThread(const char16_t *name);

struct Placement {
    int x = 0;
    int y = 0;
};

// Where a W x H picture opens: the saved position, pulled back inside the screen's right and
// bottom edges, or with no saved position (x or y negative) against the right edge at half
// height.
Placement initialPlacement(std::int32_t savedX, std::int32_t savedY, int width, int height,
                           ScreenSize screen);
