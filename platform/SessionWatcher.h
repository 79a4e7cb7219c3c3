#pragma once

#include <functional>
#include <memory>

namespace platform {

// Reports, on the UI thread, whether anybody can see the desktop: not while the session is locked
// or the screen saver runs (Linux: org.freedesktop.ScreenSaver's or org.gnome.ScreenSaver's
// ActiveChanged on the session bus), or the display is off (Windows). Where no such service
// answers, it reports nothing and the desktop counts as seen.
class SessionWatcher {
public:
    explicit SessionWatcher(std::function<void(bool seen)> changed);
    ~SessionWatcher();
    SessionWatcher(const SessionWatcher &) = delete;
    SessionWatcher &operator=(const SessionWatcher &) = delete;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
