#include "platform/AboutBox.h"

#include "Guarded.h"
#include "WideText.h"
#include "Win32PetWindow.h"
#include "res/windows/resource.h"

#include <algorithm>
#include <windows.h>

namespace platform {
namespace {

void setText(HWND dialog, int id, const std::u16string &text)
{
    SetDlgItemTextW(dialog, id, toWide(text).c_str());
}

// Where a box of `size` goes: centred over a visible owner, or in the work area when the owner
// is hidden, and kept inside that work area.
POINT placement(SIZE size, const RECT &owner, bool ownerVisible, const RECT &work)
{
    const RECT &centreOn = ownerVisible ? owner : work;
    const LONG left = (centreOn.left + centreOn.right - size.cx) / 2;
    const LONG top = (centreOn.top + centreOn.bottom - size.cy) / 2;
    return {std::max(work.left, std::min(left, work.right - size.cx)),
            std::max(work.top, std::min(top, work.bottom - size.cy))};
}

// The box opens over the pet window, on the monitor that holds it even while it is hidden.
void placeOverOwner(HWND dialog)
{
    const HWND owner = GetWindow(dialog, GW_OWNER);
    RECT box{};
    RECT ownerRect{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (owner == nullptr || !GetWindowRect(dialog, &box) || !GetWindowRect(owner, &ownerRect) ||
        !GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const POINT at = placement({box.right - box.left, box.bottom - box.top}, ownerRect,
                               IsWindowVisible(owner) != FALSE, monitor.rcWork);
    SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void fill(HWND dialog, const AboutBoxContent &content)
{
    SetWindowTextW(dialog, toWide(content.caption).c_str());
    setText(dialog, IDC_ABOUT_NAME, content.nameLine);
    setText(dialog, IDC_ABOUT_CREDIT, content.creditLine);
    setText(dialog, IDC_ABOUT_USAGE, content.usageText);
    setText(dialog, IDOK, content.buttonLabel);
}

// The dialog manager turns Enter into the default button's IDOK, and Escape and the close box
// into IDCANCEL; each ends the box with its own id.
INT_PTR aboutMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The texts come as the integer parameter that DialogBoxParamW was given.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        fill(dialog, *reinterpret_cast<const AboutBoxContent *>(lParam));
        placeOverOwner(dialog);
        // The focus goes to the first control that takes it, the button.
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK aboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A box whose texts could not be set still opens, and closes with its button.
    return win32::guarded(
        L"the About box", [&] { return aboutMessage(dialog, message, wParam, lParam); },
        [] { return INT_PTR{FALSE}; });
}

} // namespace

int runAboutBox(const AboutBoxContent &content, PetWindow &owner)
{
    // The owner is disabled while the box runs, so the pet takes no clicks until it closes.
    const INT_PTR result =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX),
                        windowHandle(owner), &aboutProc, reinterpret_cast<LPARAM>(&content));
    return result == IDOK ? kIdOk : kIdCancel;
}

} // namespace platform
