#pragma once

#include <functional>
#include <memory>

namespace platform {

// Reports, on the UI thread, every change of the primary screen: another monitor becomes
// primary (one was unplugged) or the primary one changes its size (a new resolution) or, where
// the window system says so, its scale.
class ScreenWatcher {
public:
    explicit ScreenWatcher(std::function<void()> changed);
    ~ScreenWatcher();
    ScreenWatcher(const ScreenWatcher &) = delete;
    ScreenWatcher &operator=(const ScreenWatcher &) = delete;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
