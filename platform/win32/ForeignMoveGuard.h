#pragma once

#include "platform/PetWindow.h"
#include "platform/Region.h"

namespace platform::win32 {

// What the pet window knows when a move it did not make arrives.
struct ForeignMove {
    // Where the program last put the window, and the primary screen, in the program's pixels.
    Rect placed;
    Rect primary;
    // Why the program put it there.
    Placing placing = Placing::UserPlace;
    // The display has changed since: the system may have moved the window to a monitor it kept.
    bool displayChangedSince = false;
    // A foreign move of this placement has been undone already.
    bool undoneBefore = false;
};

// Whether the window goes back to where the program put it. Only Wine's late configure event is
// meant: a move of a window the user left on the primary screen, once. A move after a change of
// the display is the system's rescue (or the program's own, which put the pet elsewhere than the
// user's place), and putting the window back would undo it, perhaps off every screen.
inline bool undoForeignMove(const ForeignMove &move)
{
    const bool onPrimary =
        move.placed.left >= move.primary.left && move.placed.top >= move.primary.top &&
        move.placed.right <= move.primary.right && move.placed.bottom <= move.primary.bottom;
    return move.placing == Placing::UserPlace && !move.displayChangedSince && !move.undoneBefore &&
           onPrimary;
}

} // namespace platform::win32
