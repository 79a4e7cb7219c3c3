#pragma once

#include "Region.h"
#include "frame/Frame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

struct Point {
    int x = 0;
    int y = 0;
};

enum class Topmost { Off, On };
// The keys a dialog handles itself; every other key is Other.
enum class Key { Return, Enter, Escape, Other };
enum class Activation { Activate, NoActivate };
// Why the program puts the window where it does: at the user's place (a drag, the saved place,
// the place a picture opens at), or somewhere a change of the display made it take instead.
enum class Placing { UserPlace, ForDisplay };

// Where a paint handler draws: the window's surface, erased to the background colour unless the
// handler draws the frame the window holds.
class FramePainter {
public:
    virtual ~FramePainter() = default;
    // Draws the frame last given to PetWindow::holdFrame() at the window's origin.
    virtual void drawHeldFrame() = 0;
};

// What the pet window reports, each on the UI thread. Client positions are offsets from the
// window's top-left corner and may be negative while the mouse is captured.
class PetWindowEvents {
public:
    virtual ~PetWindowEvents() = default;
    virtual void OnPaint(FramePainter &painter) = 0;
    virtual void OnTimer(int id) = 0;
    virtual void OnLButtonDown(Point client) = 0;
    virtual void OnLButtonUp(Point client) = 0;
    virtual void OnMouseMove(Point client) = 0;
    virtual void OnMouseLeave() = 0;
    virtual void OnLButtonDblClk(Point client) = 0;
    virtual void OnRButtonUp(Point client) = 0;
    // A key press before it is handled; true consumes it.
    virtual bool PreTranslateMessage(Key key) = 0;
    virtual void OnCommand(int id) = 0;
    // The window manager or the user asked the window to close.
    virtual void OnClose() = 0;
    // The window followed a change of the display's scale or screens itself, and may now lie
    // outside the primary screen; a backend whose screen watcher reports every such change does
    // not call it.
    virtual void OnDisplayChange() {}
};

// A frameless top-level window on every workspace, without a taskbar or pager entry, whose
// outline is a region: the pet's body on the desktop. Positions and sizes are screen pixels.
class PetWindow {
public:
    PetWindow(PetWindowEvents &events, std::uint32_t backgroundRgb);
    ~PetWindow();
    PetWindow(const PetWindow &) = delete;
    PetWindow &operator=(const PetWindow &) = delete;

    void moveWindow(int x, int y, int width, int height, Placing placing = Placing::UserPlace);
    Rect windowRect() const;

    // Makes `shape` the window's outline; an empty region leaves no visible pixel. While the
    // window is hidden, the shape is kept and given to the window system when the window shows.
    bool setShape(const Region &shape);
    // Keeps `frame` as the one OnPaint's drawHeldFrame() draws, and asks for a paint. A hidden
    // window does nothing more until it shows.
    void holdFrame(const frame::Frame &frame);
    // Any thread: setShape() when `shape` is given, then holdFrame(), without waking the UI
    // thread, where the backend can draw from another thread (the Linux one can, through a
    // display connection of the window's own). False, doing nothing, where it cannot (the
    // Windows one, or any window before its first show); the two UI-thread calls then do it.
    bool presentFromWorkerThread(const frame::Frame &frame, const Region *shape);
    // Lets go of the frame last held, which will not be shown again: until the next one, paints
    // erase to the background.
    void releaseFrame();
    // Erases and repaints the whole window through OnPaint soon.
    void invalidate();

    void show(Activation activation);
    void hide();
    bool isVisible() const;
    void setTopmost(Topmost topmost);
    void setForeground();

    // Shows the four-way move cursor until the next mouse event that does not ask for it again.
    void setMoveCursor();

    // Starts a repeating timer reported to OnTimer(id).
    void setTimer(int id, int periodMs);
    // Stops the timer `id`; setTimer() starts it again.
    void killTimer(int id);
    // Delivers OnCommand(id) from the event loop, after the current handler has returned.
    void postCommand(int id);

    // The window as the backend made it; only the backend knows its type.
    class Widget;
    Widget &native() const { return *m_widget; }

private:
    PetWindowEvents &m_events;
    std::unique_ptr<Widget> m_widget;
    // The most rectangles one outline request may carry, read once: the worker's frames ask for
    // it from their own thread, and it does not change while the display lasts.
    const std::optional<std::size_t> m_maxShapeRects;
};

} // namespace platform
