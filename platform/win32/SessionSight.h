#pragma once

namespace platform::win32 {

// Whether anybody can see the desktop, from what Windows reports of the session and the display.
class SessionSight {
public:
    // WM_WTSSESSION_CHANGE's code: the console session locked or unlocked.
    void sessionChanged(unsigned code)
    {
        // WTS_SESSION_LOCK and WTS_SESSION_UNLOCK; other codes (a remote connection, a logon)
        // leave the lock as it was.
        constexpr unsigned kLock = 0x7;
        constexpr unsigned kUnlock = 0x8;
        if (code == kLock)
            m_locked = true;
        else if (code == kUnlock)
            m_locked = false;
    }

    // GUID_CONSOLE_DISPLAY_STATE's value: 0 off, 1 on, 2 dimmed, which is still seen.
    void displayChanged(unsigned state) { m_displayOff = state == 0; }

    bool seen() const { return !m_locked && !m_displayOff; }

private:
    bool m_locked = false;
    bool m_displayOff = false;
};

} // namespace platform::win32
