#pragma once

#include "platform/AboutBox.h"

#include <QCoreApplication>

namespace platform {
class PetWindow;
}

// The About box: name and version, a credit line and how to use the mascot.
class CAboutDlg {
    Q_DECLARE_TR_FUNCTIONS(CAboutDlg)

public:
    static platform::AboutBoxContent content();

    // Runs the box modally over the pet window; returns kIdOk or kIdCancel.
    int DoModal(platform::PetWindow &owner);
};
