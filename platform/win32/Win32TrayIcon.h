#pragma once

#include <functional>

// clang-format off
// shellapi.h needs the declarations of windows.h before it.
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace platform::win32 {

// How the tray icon talks to the notification area: Shell_NotifyIconW with NIM_ADD, NIM_MODIFY or
// NIM_DELETE, unless a test says otherwise. True when the shell reports success.
using TrayShell = std::function<bool(DWORD message, NOTIFYICONDATAW &data)>;

// For tests: the icons made from now on go through `shell`, and a refused one is tried again
// every `retryPeriodMs`.
void useTrayShell(TrayShell shell, unsigned retryPeriodMs);

} // namespace platform::win32
