#pragma once

#include "platform/PetWindow.h"

#include <chrono>
#include <functional>
#include <vector>

// What the tests do on the Windows desktop from the UI thread, as the user and the system would,
// kept apart from the window layer's headers, whose names (IDOK, WM_MOUSEMOVE) are macros of the
// Windows headers.

// Delivers the messages of a double click at `client` to the window's procedure at once.
void doubleClick(const platform::PetWindow &window, platform::Point client);
// Delivers the messages of a drag with the left button from `from` through `moves`.
void drag(const platform::PetWindow &window, platform::Point from,
          const std::vector<platform::Point> &moves);
// Paints the whole window at once, as a window closing above it asks for.
void paintNow(const platform::PetWindow &window);

// UI thread: ends the menu or the dialog box (the About box, a message box) the thread shows now.
void endModalLoop();

// A thread timer that calls `tick` about every 10 ms, inside whatever loop the thread runs, a
// modal one included, and ends the thread's modal loop once `length` has passed and `done`, when
// given, holds: a spell that waits for an event lasts as long as a busy machine needs. One at a
// time on a thread.
class ModalSpell {
public:
    ModalSpell(std::chrono::milliseconds length, std::function<void()> tick,
               std::function<bool()> done = {});
    ~ModalSpell();
    ModalSpell(const ModalSpell &) = delete;
    ModalSpell &operator=(const ModalSpell &) = delete;

    // The spell has ended a modal loop.
    bool ended() const { return m_ended; }

private:
    static void onTimer();

    std::chrono::steady_clock::time_point m_end;
    std::function<void()> m_tick;
    std::function<bool()> m_done;
    unsigned long long m_timer = 0;
    bool m_ended = false;
};
