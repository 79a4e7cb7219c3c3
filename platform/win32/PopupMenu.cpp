#include "platform/PopupMenu.h"

#include "DisplayScale.h"
#include "WideText.h"

#include <windows.h>

namespace platform {
namespace {

constexpr wchar_t kOwnerClass[] = L"TumboMenuOwnerWindow";

// A menu closes on a click elsewhere only while the window that owns it is the foreground
// window. The menus are opened from the pet window and from the tray icon, shown or hidden, so
// they share one hidden window of their own as owner; it lasts as long as the UI thread, which
// is the only one that opens menus, and the system destroys it with that thread. (Under Wine a
// menu opened from the tray icon misses Escape, as no window of the program then has the X
// keyboard focus; a click elsewhere closes it.)
HWND menuOwner()
{
    static const HWND owner = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kOwnerClass;
        if (RegisterClassExW(&windowClass) == 0)
            return HWND{};
        return CreateWindowExW(WS_EX_TOOLWINDOW, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    }();
    return owner;
}

} // namespace

class PopupMenu::Impl {
public:
    Impl()
        : menu(CreatePopupMenu())
    {}
    ~Impl()
    {
        if (menu != nullptr)
            DestroyMenu(menu);
    }
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    const HMENU menu;
};

PopupMenu::PopupMenu()
    : m_impl(std::make_unique<Impl>())
{}
PopupMenu::~PopupMenu() = default;

void PopupMenu::appendItem(int id, std::u16string_view label)
{
    const std::wstring text = toWide(label);
    AppendMenuW(m_impl->menu, MF_STRING, static_cast<UINT_PTR>(id), text.c_str());
}

void PopupMenu::appendSeparator()
{
    AppendMenuW(m_impl->menu, MF_SEPARATOR, 0, nullptr);
}

void PopupMenu::checkItem(int id, bool checked)
{
    const UINT state = checked ? MF_CHECKED : MF_UNCHECKED;
    CheckMenuItem(m_impl->menu, static_cast<UINT>(id), MF_BYCOMMAND | state);
}

int PopupMenu::track(Point screenPos)
{
    if (m_impl->menu == nullptr)
        return 0;
    const HWND owner = menuOwner();
    SetForegroundWindow(owner);
    // The chosen id comes back as the result rather than as a command to the owner; the left
    // button chooses, as in the program's other menus.
    const POINT at = win32::toDevice(screenPos);
    const BOOL chosen =
        TrackPopupMenu(m_impl->menu, TPM_RETURNCMD | TPM_LEFTBUTTON, at.x, at.y, 0, owner, nullptr);
    // Without a message of its own after the menu, the owner's thread may not switch back, and the
    // next menu opened from the tray closes as soon as it shows.
    PostMessageW(owner, WM_NULL, 0, 0);
    return chosen;
}

} // namespace platform
