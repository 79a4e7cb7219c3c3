#pragma once

#include "platform/AboutBox.h"

namespace platform {
class PetWindow;
}

// The About box: name and version, a credit line and how to use the mascot.
class CAboutDlg {
public:
    static platform::AboutBoxContent content();

    // Runs the box modally over the pet window; returns kIdOk or kIdCancel.
    int DoModal(platform::PetWindow &owner);
};
