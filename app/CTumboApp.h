#pragma once

// The application: runs the pet window as the program's main loop.
class CTumboApp {
public:
    // Runs the pet window until it closes; always false, as nothing else runs afterwards.
    bool InitInstance();
    // The process's exit status once InitInstance() has returned.
    int exitStatus() const { return m_nExitStatus; }

private:
    int m_nExitStatus = 0;
};
