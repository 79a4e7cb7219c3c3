#include "platform/TrayIcon.h"

#include "QtIcon.h"
#include "StatusNotifierItem.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QMouseEvent>
#include <QString>
#include <QSystemTrayIcon>

namespace platform {

// The icon follows the tray hosts that come and go: a status notifier item of the program's own
// while a D-Bus host's watcher is on the session bus, the toolkit's XEmbed icon otherwise. The
// toolkit decides between D-Bus and XEmbed once, at its first icon, and never again: its icon is
// made only while no watcher is there, so that decision is always XEmbed.
//
// Qt reports the context request of an embedded tray icon at the right-button press and never
// reports releases. The icon's own window shows every press and release, so the filter reads
// them there and reports each message as it happens. A D-Bus host reports only "activate" and
// "context menu", which stand in for the press and the release.
class TrayIcon::Impl final : public QObject {
public:
    Impl(const QIcon &icon, std::u16string_view tip, Notify notify)
        : m_icon(icon)
        , m_tip(QString::fromUtf16(tip.data(), static_cast<qsizetype>(tip.size())))
        , m_notify(std::move(notify))
    {
        qApp->installEventFilter(this);
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            m_hosts = std::make_unique<QDBusServiceWatcher>(
                QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                QDBusServiceWatcher::WatchForRegistration |
                    QDBusServiceWatcher::WatchForUnregistration);
            QObject::connect(m_hosts.get(), &QDBusServiceWatcher::serviceRegistered, this,
                             [this] { follow(); });
            QObject::connect(m_hosts.get(), &QDBusServiceWatcher::serviceUnregistered, this,
                             [this] { follow(); });
        }
        follow();
    }

    ~Impl() override
    {
        qApp->removeEventFilter(this);
        if (m_embedded)
            m_embedded->hide();
    }

    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every event of the program passes here, a timer's among them: the cheap test first.
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        if (!watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys"))
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool left = mouse->button() == Qt::LeftButton;
        const bool right = mouse->button() == Qt::RightButton;
        if (!left && !right)
            return false;
        TrayClick click = left ? TrayClick::LeftPress : TrayClick::RightPress;
        if (type == QEvent::MouseButtonRelease)
            click = left ? TrayClick::LeftRelease : TrayClick::RightRelease;
        else if (type == QEvent::MouseButtonDblClick)
            click = left ? TrayClick::LeftDoubleClick : TrayClick::RightDoubleClick;
        m_notify(click);
        return true;
    }

private:
    // Puts the icon where a host will show it now. A host that comes anew gets the item anew,
    // as it knows nothing of the last one's.
    void follow()
    {
        m_item.reset();
        if (x11::StatusNotifierItem::watcherPresent()) {
            m_item = std::make_unique<x11::StatusNotifierItem>(
                m_icon, m_tip, [this](x11::StatusNotifierItem::Click click) { clicked(click); });
            if (m_item->registerWithWatcher()) {
                m_embedded.reset();
                return;
            }
            m_item.reset();
        }
        if (m_embedded == nullptr) {
            m_embedded = std::make_unique<QSystemTrayIcon>(m_icon);
            m_embedded->setToolTip(m_tip);
            m_embedded->show();
        }
    }

    void clicked(x11::StatusNotifierItem::Click click)
    {
        if (click == x11::StatusNotifierItem::Click::Activate) {
            m_notify(TrayClick::LeftPress);
            return;
        }
        // A D-Bus host's request is answered only when this returns, and the tray menu stays
        // open until the user closes it; so the menu opens after the answer.
        QMetaObject::invokeMethod(
            this, [this] { m_notify(TrayClick::RightRelease); }, Qt::QueuedConnection);
    }

    QIcon m_icon;
    QString m_tip;
    Notify m_notify;
    std::unique_ptr<QDBusServiceWatcher> m_hosts;
    std::unique_ptr<x11::StatusNotifierItem> m_item;
    std::unique_ptr<QSystemTrayIcon> m_embedded;
};

TrayIcon::TrayIcon() = default;
TrayIcon::~TrayIcon() = default;

void TrayIcon::add(const Icon &icon, std::u16string_view tip, Notify notify)
{
    m_impl = std::make_unique<Impl>(toQIcon(icon), tip, std::move(notify));
}

void TrayIcon::remove()
{
    m_impl.reset();
}

bool TrayIcon::isAdded() const
{
    return m_impl != nullptr;
}

} // namespace platform
