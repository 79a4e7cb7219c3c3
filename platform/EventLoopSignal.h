#pragma once

#include <functional>
#include <memory>

namespace platform {

// Wakes the UI thread's event loop from any thread; the loop then runs the handler it was made
// with, on the UI thread. Signals raised before the handler runs may be merged into one run. Each
// backend implements it with its own loop's wake-up.
class EventLoopSignal {
public:
    virtual ~EventLoopSignal() = default;
    // Any thread.
    virtual void raise() = 0;

    // On the UI thread, whose event loop runs `onSignal`.
    static std::unique_ptr<EventLoopSignal> create(std::function<void()> onSignal);
};

} // namespace platform
