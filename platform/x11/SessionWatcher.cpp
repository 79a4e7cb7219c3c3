#include "platform/SessionWatcher.h"

#include <QAction>
#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace platform {

// The screen savers' ActiveChanged(bool) lands in a checkable action's setChecked(bool), a slot
// the toolkit's own meta-object has, and its toggled(bool) says it on. Only the program that owns
// the screen saver's name on the bus is heard, whichever connection it holds the name under:
// another program of the session could otherwise stop the pet with a signal of that name.
class SessionWatcher::Impl final : public QObject {
public:
    explicit Impl(std::function<void(bool)> changed)
        : m_changed(std::move(changed))
    {
        m_active.setCheckable(true);
        QObject::connect(&m_active, &QAction::toggled, this,
                         [this](bool active) { m_changed(!active); });
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        for (const char *name : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
            const QString interface = QString::fromLatin1(name);
            const QString path =
                QLatin1Char('/') + QString(interface).replace(QLatin1Char('.'), QLatin1Char('/'));
            bus.connect(interface, path, interface, QStringLiteral("ActiveChanged"), &m_active,
                        SLOT(setChecked(bool)));
        }
    }

private:
    std::function<void(bool)> m_changed;
    QAction m_active;
};

SessionWatcher::SessionWatcher(std::function<void(bool seen)> changed)
    : m_impl(std::make_unique<Impl>(std::move(changed)))
{}

SessionWatcher::~SessionWatcher() = default;

} // namespace platform
