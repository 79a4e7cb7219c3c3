#pragma once

#include "platform/AboutBox.h"

namespace platform {
class PetWindow;
}

#include <string>
#include <utility>

namespace window {

// The About box: name and version, a credit line and how to use the mascot.
class CAboutDlg {
public:
    // `pictureFolder`: the folder the program plays when it is not the current one of a
    // terminal (its mascot folder), which the box then names; empty otherwise.
    explicit CAboutDlg(std::u16string pictureFolder = {})
        : m_pictureFolder(std::move(pictureFolder))
    {}

    platform::AboutBoxContent content() const;

    // Runs the box modally over the pet window; returns kIdOk or kIdCancel.
    int DoModal(platform::PetWindow &owner);

private:
    std::u16string m_pictureFolder;
};

} // namespace window
