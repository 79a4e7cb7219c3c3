#include "platform/Desktop.h"

#include "DisplayScale.h"
#include "Win32Icon.h"

#include <shellapi.h>
#include <string>
#include <windows.h>

namespace platform {
namespace {

// The program's icon in its resources.
constexpr WORD kApplicationIconId = 128;

MONITORINFO primaryMonitor()
{
    // The primary monitor is the one whose top-left corner is the desktop's origin.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return info;
}

bool isWebAddress(const std::string &url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

std::wstring toWide(const std::string &utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), length);
    return wide;
}

HICON loadIcon(int sizeMetricX, int sizeMetricY)
{
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kApplicationIconId), IMAGE_ICON,
                   GetSystemMetrics(sizeMetricX), GetSystemMetrics(sizeMetricY), LR_DEFAULTCOLOR));
}

} // namespace

Rect primaryScreenRect()
{
    return win32::toLogical(primaryMonitor().rcMonitor);
}

Rect primaryWorkArea()
{
    return win32::toLogical(primaryMonitor().rcWork);
}

Point cursorPos()
{
    POINT p{};
    GetCursorPos(&p);
    return win32::toLogical(p);
}

bool openUrl(const std::string &url)
{
    // Only a web address goes to the shell, which would run a program's path just as well.
    if (!isWebAddress(url))
        return false;
    const std::wstring wide = toWide(url);
    if (wide.empty())
        return false;
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // A value above 32 is success; the handle type is only kept for old programs.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

Icon applicationIcon()
{
    HICON largeIcon = loadIcon(SM_CXICON, SM_CYICON);
    HICON smallIcon = loadIcon(SM_CXSMICON, SM_CYSMICON);
    if (largeIcon == nullptr && smallIcon == nullptr)
        return {};
    return Icon(std::make_shared<const Icon::Pixels>(largeIcon, smallIcon));
}

} // namespace platform
