#pragma once

#include <windows.h>

namespace platform::win32 {

// Registers the window class `name` once for the process, whatever the number of its windows.
inline void registerWindowClass(const wchar_t *name, WNDPROC procedure, UINT style = 0)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    // A second registration of the name fails harmlessly, keeping the first.
    RegisterClassExW(&windowClass);
}

// Creates a window of a class registered above for `owner`, whose window procedure finds it
// again through windowOwner().
template<typename Owner>
HWND createOwnedWindow(Owner *owner, const wchar_t *className, const wchar_t *title, DWORD exStyle,
                       DWORD style, HWND parent)
{
    return CreateWindowExW(exStyle, className, title, style, 0, 0, 0, 0, parent, nullptr,
                           GetModuleHandleW(nullptr), owner);
}

// The object a window was created for, kept in the window's user data from its first message,
// WM_NCCREATE, on; null for the few messages before it. The system hands a message's pointers
// as integers, and this is the one place they are turned back.
template<typename Owner> Owner *windowOwner(HWND hwnd, UINT message, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): WM_NCCREATE's lParam is a CREATESTRUCTW.
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the user data holds the owner set above.
    return reinterpret_cast<Owner *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

} // namespace platform::win32
