#pragma once

#include <string>

namespace platform {

class PetWindow;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// The texts of a small modal box with the application icon, two lines, a usage text and one
// default button.
struct AboutBoxContent {
    std::u16string caption;
    std::u16string nameLine;
    std::u16string creditLine;
    std::u16string usageText;
    std::u16string buttonLabel;
};

// Runs the box modally over `owner`, which takes no input meanwhile. Returns kIdOk for the
// button or Enter, kIdCancel for Escape or the close box.
int runAboutBox(const AboutBoxContent &content, PetWindow &owner);

} // namespace platform
