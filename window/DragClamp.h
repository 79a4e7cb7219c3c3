#pragma once

#include "platform/PetWindow.h"
#include "platform/Region.h"

namespace window {

// Where a dragged window goes: moved by the cursor's offset from the grab point, then held
// inside the primary screen, `screen` (its rectangle on the desktop), with its size kept. Left and
// top are held at the screen's left and top edges first; the right and bottom edges are held at
// the screen's after them and win, so a window larger than the screen ends flush with its right
// or bottom edge.
platform::Rect dragWindowRect(const platform::Rect &window, platform::Point cursor,
                              platform::Point anchor, const platform::Rect &screen);

// Where a window goes when the primary screen changes under it: the drag's clamp without a move,
// so a window inside the screen stays where it is and one outside comes back flush with the edge.
platform::Rect keepInsideScreen(const platform::Rect &window, const platform::Rect &screen);

// Where a `width` x `height` pet whose user's place is `userPlace` shows on the primary screen
// `screen`, after any change of the display: at the user's place, or pulled inside the screen as a
// drag would hold it when the place no longer fits. Worked out from the user's place every time,
// never from where the pet stands, so a screen that shrinks and grows back brings the pet home.
platform::Rect placeOnScreen(platform::Point userPlace, int width, int height,
                             const platform::Rect &screen);

} // namespace window
