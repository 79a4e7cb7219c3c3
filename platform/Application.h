#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Why the program cannot show itself on the display it was given.
struct DisplayProblem {
    enum class Kind {
        NotSet,       // no display named (DISPLAY on Linux)
        Refused,      // the display refused the connection
        NoScreen,     // the display has no screen of the number asked for
        FewColours,   // its screen shows fewer than 15 bits of colour (`depth`)
        NoTrueColour, // its screen has no true-colour visual
    };
    Kind kind;
    std::string display;
    int depth = 0;
};

// The toolkit for the whole process: one per program, created first in main.
class Application {
public:
    // Prepares the process for the desktop before the window system starts: screen pixels are
    // physical pixels. On Linux under Wayland the program runs through XWayland unless the user
    // chose a platform, since Wayland lets no program place its own window or keep it on top.
    Application(int &argc, char **argv);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Why the program could not reach its display or draw on it; none when it can, or when
    // another platform was chosen. Asked before an Application exists, since a toolkit may end
    // the process on that failure.
    static std::optional<DisplayProblem> displayProblem();

    // Calls `handler` from the event loop on SIGTERM, SIGINT or SIGHUP, so the program ends
    // through its ordinary exit path. The session's end reaches the program as a close of its
    // window.
    void onTermination(const std::function<void()> &handler);

    // Calls `handler` when the session manager asks programs to save their state; the session,
    // and the program, go on afterwards.
    void onSessionCheckpoint(const std::function<void()> &handler);

    // Calls `handler` when the process is ended by an exit() from inside runEventLoop(), as the
    // toolkit makes when its display goes away. It runs within that exit() and may end the
    // process itself; an exit() outside the event loop, as after main returns, does not call it.
    void onDisplayLost(const std::function<void()> &handler);

    // Runs the event loop until quitEventLoop().
    static void runEventLoop();
    static void quitEventLoop();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
