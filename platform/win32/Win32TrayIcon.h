#pragma once

#include <functional>

// clang-format off
// shellapi.h needs the declarations of windows.h before it.
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace platform::win32 {

// How the tray icon is added to the notification area: Shell_NotifyIconW(NIM_ADD) unless a test
// says otherwise. True when the shell took it.
using TrayAdd = std::function<bool(NOTIFYICONDATAW &data)>;

// For tests: the icons added from now on go through `add`, and a refused one is tried again
// every `retryPeriodMs`.
void useTrayAdd(TrayAdd add, unsigned retryPeriodMs);

} // namespace platform::win32
