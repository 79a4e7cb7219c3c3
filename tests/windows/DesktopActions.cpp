/*
 * Plays the user's part by sending mouse messages straight to the window's procedure, and closes
 * modal loops from within. A ModalSpell starts a thread timer, which the modal loop's own message
 * dispatch fires. The callback finds the spell through a thread-local pointer, ticks it and at
 * last ends the loop.
 */
#include "DesktopActions.h"

#include "platform/win32/Win32PetWindow.h"

#include <cwchar>
#include <windows.h>

namespace {

thread_local ModalSpell *t_spell = nullptr;

BOOL CALLBACK endDialog(HWND hwnd, LPARAM)
{
    wchar_t name[16] = {};
    // The dialog manager's class, which DialogBox and MessageBox windows have.
    if (GetClassNameW(hwnd, name, 16) != 0 && std::wcscmp(name, L"#32770") == 0)
        EndDialog(hwnd, IDCANCEL);
    return TRUE;
}

// Each coordinate keeps its low 16 bits, so a negative one survives as a signed word: -40 travels
// as 0xFFD8.
LPARAM clientPoint(platform::Point point)
{
    return MAKELPARAM(point.x, point.y);
}

} // namespace

void doubleClick(const platform::PetWindow &window, platform::Point client)
{
    const HWND hwnd = platform::windowHandle(window);
    SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, clientPoint(client));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, clientPoint(client));
}

void drag(const platform::PetWindow &window, platform::Point from,
          const std::vector<platform::Point> &moves)
{
    const HWND hwnd = platform::windowHandle(window);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(from));
    for (const platform::Point move : moves)
        SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, clientPoint(move));
    // Without moves the button comes up where it went down.
    SendMessageW(hwnd, WM_LBUTTONUP, 0, clientPoint(moves.empty() ? from : moves.back()));
}

void paintNow(const platform::PetWindow &window)
{
    RedrawWindow(platform::windowHandle(window), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void endModalLoop()
{
    EndMenu();
    EnumThreadWindows(GetCurrentThreadId(), &endDialog, 0);
}

ModalSpell::ModalSpell(std::chrono::milliseconds length, std::function<void()> tick,
                       std::function<bool()> done)
    : m_end(std::chrono::steady_clock::now() + length)
    , m_tick(std::move(tick))
    , m_done(std::move(done))
{
    t_spell = this;
    // With no window the system picks the timer's id, which KillTimer needs later.
    m_timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { onTimer(); });
}

ModalSpell::~ModalSpell()
{
    KillTimer(nullptr, static_cast<UINT_PTR>(m_timer));
    t_spell = nullptr;
}

void ModalSpell::onTimer()
{
    ModalSpell *spell = t_spell;
    if (spell == nullptr || spell->m_ended)
        return;
    if (spell->m_tick)
        spell->m_tick();
    // With a length of 0, `done` alone decides, asked after each tick.
    if (std::chrono::steady_clock::now() < spell->m_end || (spell->m_done && !spell->m_done()))
        return;
    // Set before the loop is ended, so later timer messages do nothing.
    spell->m_ended = true;
    endModalLoop();
}
