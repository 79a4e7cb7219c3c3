#pragma once

#include <chrono>
#include <functional>
#include <memory>

// The application's event loop as the tests drive it: Qt's on Linux, the Win32 message loop of
// platform::Application on Windows, so that the tests of the threads that wake it run on both.

// Runs the application's event loop until `done` is true, checking every few milliseconds. Gives
// up after `limit` and returns false, so a broken channel or worker fails its test instead of
// hanging it.
bool runEventLoopUntil(const std::function<bool()> &done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));

// Runs the application's event loop for about `length`.
void runEventLoopFor(std::chrono::milliseconds length);

// Handles the events already waiting for the event loop, without waiting for more.
void processPendingEvents();

// Runs the event loop until an EventLoopSignal's wake-up reaches it, and takes that wake-up away
// unhandled, so that the work it was raised for stays queued. False when none came within
// `limit`.
bool swallowSignalWakeUp(std::chrono::milliseconds limit = std::chrono::seconds(30));

// A modal loop inside the event loop, as a dialog box or a menu runs one: Qt's QEventLoop, and on
// Windows a GetMessage loop that takes the dialog manager's keys first, as DialogBox's own does.
class NestedEventLoop {
public:
    NestedEventLoop();
    ~NestedEventLoop();
    NestedEventLoop(const NestedEventLoop &) = delete;
    NestedEventLoop &operator=(const NestedEventLoop &) = delete;

    // Runs the event loop and, from a handler of its first turn, this loop inside it, calling
    // `starting` there just before it runs. Returns false when the loop was not quit within
    // `limit`, which then ends it.
    bool run(const std::function<void()> &starting,
             std::chrono::milliseconds limit = std::chrono::seconds(30));

    // UI thread: whether the nested loop is running now.
    bool isRunning() const;
    // UI thread: ends the nested loop once the current handler returns.
    void quit();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
