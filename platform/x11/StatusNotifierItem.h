#pragma once

#include <QDBusVirtualObject>
#include <QIcon>
#include <QString>

#include <functional>

namespace platform::x11 {

// A tray icon for the desktops whose tray is a D-Bus host (KDE, LXQt, GNOME with AppIndicator):
// an org.kde.StatusNotifierItem on the session bus, registered with the host's watcher. The
// toolkit has one too, but it picks D-Bus or the X11 tray once for the whole run; this one lets
// the program follow a host that comes or goes.
class StatusNotifierItem final : public QDBusVirtualObject {
public:
    enum class Click { Activate, ContextMenu };
    using Notify = std::function<void(Click click)>;

    StatusNotifierItem(const QIcon &icon, const QString &tip, Notify notify);
    ~StatusNotifierItem() override;
    StatusNotifierItem(const StatusNotifierItem &) = delete;
    StatusNotifierItem &operator=(const StatusNotifierItem &) = delete;

    // Whether a host's watcher is on the session bus now.
    static bool watcherPresent();
    // Puts the item on the bus and registers it with the watcher; false when either fails.
    bool registerWithWatcher();

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QVariant property(const QString &name) const;

    QIcon m_icon;
    QString m_tip;
    Notify m_notify;
    QString m_service;
    bool m_onBus = false;
};

} // namespace platform::x11
