#pragma once

#include <functional>
#include <memory>
#include <string>

class QIcon;

namespace platform {

// Mouse messages a tray icon reports, with the values desktop programs have long used for them.
inline constexpr int kWmMouseMove = 0x0200;
inline constexpr int kWmLButtonDown = 0x0201;
inline constexpr int kWmLButtonUp = 0x0202;
inline constexpr int kWmLButtonDblClk = 0x0203;
inline constexpr int kWmRButtonDown = 0x0204;
inline constexpr int kWmRButtonUp = 0x0205;
inline constexpr int kWmRButtonDblClk = 0x0206;

// An icon in the desktop's notification area that reports the mouse messages it receives.
// Without a notification area the program runs on; the icon appears when one starts.
class TrayIcon {
public:
    using Notify = std::function<void(int id, int message)>;

    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon &) = delete;
    TrayIcon &operator=(const TrayIcon &) = delete;

    void add(int id, const QIcon &icon, const std::u16string &tip, Notify notify);
    void remove();
    bool isAdded() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
