#pragma once

#include <string_view>

namespace platform {

// Whether a line written to stderr can reach anyone: a Windows program started from the desktop
// has no console, and what it writes there goes nowhere.
bool hasErrorOutput();

// Shows a failure that ends the program where a user who started it from the desktop looks: a
// desktop notification on Linux, or a dialog where no notification service answers; a message
// box on Windows. Returns once it is shown (a dialog, once it is closed).
void showFailure(std::u16string_view title, std::u16string_view text);

} // namespace platform
