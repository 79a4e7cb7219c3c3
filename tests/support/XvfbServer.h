#pragma once

#include <string>
#include <sys/types.h>

// An X server of the test's own: Xvfb on a display number it picks itself, so tests that run at
// the same time never share one. Stopped when the object goes away.
class XvfbServer {
public:
    // Starts the server and waits until it takes connections; throws std::runtime_error when it
    // cannot.
    explicit XvfbServer(const std::string &screen = "1280x800x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // The display's name, such as ":7", for DISPLAY.
    const std::string &display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};
