#pragma once

#include <string>
#include <utility>

// The application: runs the pet window as the program's main loop.
class CTumboApp {
public:
    // `pictureFolder`: the mascot folder the program plays, when it plays one.
    // `failuresOnDesktop`: a failure that ends the program is shown on the desktop too.
    explicit CTumboApp(std::u16string pictureFolder = {}, bool failuresOnDesktop = false)
        : m_pictureFolder(std::move(pictureFolder))
        , m_failuresOnDesktop(failuresOnDesktop)
    {}

    // Runs the pet window until it closes; always false, as nothing else runs afterwards.
    bool InitInstance();
    // The process's exit status once InitInstance() has returned.
    int exitStatus() const { return m_nExitStatus; }

private:
    std::u16string m_pictureFolder;
    bool m_failuresOnDesktop = false;
    int m_nExitStatus = 0;
};
