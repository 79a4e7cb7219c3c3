#pragma once

#include <string>
#include <utility>

// The application: runs the pet window as the program's main loop.
class CTumboApp {
public:
    // `pictureFolder`: the mascot folder the program plays, when it plays one.
    explicit CTumboApp(std::u16string pictureFolder = {})
        : m_pictureFolder(std::move(pictureFolder))
    {}

    // Runs the pet window until it closes; always false, as nothing else runs afterwards.
    bool InitInstance();
    // The process's exit status once InitInstance() has returned.
    int exitStatus() const { return m_nExitStatus; }

private:
    std::u16string m_pictureFolder;
    int m_nExitStatus = 0;
};
