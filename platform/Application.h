#pragma once

#include <functional>
#include <memory>

namespace platform {

// The toolkit for the whole process: one per program, created first in main.
class Application {
public:
    // Prepares the process for the desktop before the toolkit starts: screen pixels are
    // physical pixels, and under Wayland the program runs on X11 unless the user chose a
    // platform, since Wayland lets no program place its own window or keep it on top.
    Application(int &argc, char **argv);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Calls `handler` from the event loop on SIGTERM, SIGINT or SIGHUP, and when the session
    // ends, so the program ends through its ordinary exit path.
    void onTermination(const std::function<void()> &handler);

    // Runs the event loop until quitEventLoop().
    static void runEventLoop();
    static void quitEventLoop();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
