#pragma once

#include "Icon.h"

#include <functional>
#include <memory>
#include <string_view>

namespace platform {

// What the user did to a tray icon. A tray host that reports only "activate" and "context menu"
// (the D-Bus hosts) gives LeftPress and RightRelease.
enum class TrayClick {
    LeftPress,
    LeftRelease,
    LeftDoubleClick,
    RightPress,
    RightRelease,
    RightDoubleClick
};

// An icon in the desktop's notification area that reports the clicks it receives.
// Without a notification area the program runs on; the icon appears when one starts.
class TrayIcon {
public:
    using Notify = std::function<void(TrayClick click)>;

    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon &) = delete;
    TrayIcon &operator=(const TrayIcon &) = delete;

    void add(const Icon &icon, std::u16string_view tip, Notify notify);
    void remove();
    bool isAdded() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
