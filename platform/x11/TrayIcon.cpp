#include "platform/TrayIcon.h"

#include "QtIcon.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QString>
#include <QSystemTrayIcon>

namespace platform {

// Qt reports the context request of an embedded tray icon at the right-button press and never
// reports releases. The icon's own window shows every press and release, so the filter reads
// them there and reports each message as it happens; where Qt's tray has no such window (a
// D-Bus notifier), its activation signals stand in for the press and the release.
class TrayIcon::Impl final : public QObject {
public:
    Impl(const QIcon &icon, std::u16string_view tip, Notify notify)
        : m_notify(std::move(notify))
    {
        m_icon.setIcon(icon);
        m_icon.setToolTip(QString::fromUtf16(tip.data(), static_cast<qsizetype>(tip.size())));
        QObject::connect(&m_icon, &QSystemTrayIcon::activated, this,
                         [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
        qApp->installEventFilter(this);
        m_icon.show();
    }

    ~Impl() override
    {
        qApp->removeEventFilter(this);
        m_icon.hide();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys"))
            return false;
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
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
        m_seenIconWindow = true;
        m_notify(click);
        return true;
    }

private:
    void activated(QSystemTrayIcon::ActivationReason reason)
    {
        if (m_seenIconWindow)
            return;
        if (reason == QSystemTrayIcon::Trigger) {
            m_notify(TrayClick::LeftPress);
        } else if (reason == QSystemTrayIcon::Context) {
            // A D-Bus host's request is answered only when this returns, and the tray menu
            // stays open until the user closes it; so the menu opens after the answer.
            QMetaObject::invokeMethod(
                this, [this] { m_notify(TrayClick::RightRelease); }, Qt::QueuedConnection);
        }
    }

    Notify m_notify;
    QSystemTrayIcon m_icon;
    bool m_seenIconWindow = false;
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
