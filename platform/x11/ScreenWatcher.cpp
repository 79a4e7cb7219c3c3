/*
 * Calls one callback when the primary screen is replaced, changes its geometry or changes its
 * logical DPI. The last two signals belong to a single screen, so their connections are moved
 * whenever another screen becomes primary.
 */
#include "platform/ScreenWatcher.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>

namespace platform {

class ScreenWatcher::Impl final : public QObject {
public:
    explicit Impl(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
        QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this,
                         [this](QScreen *screen) {
                             // The new screen is watched before the callback runs. With no screen
                             // left, `screen` is null and the callback is still called.
                             watch(screen);
                             m_changed();
                         });
        watch(QGuiApplication::primaryScreen());
    }

private:
    void watch(QScreen *screen)
    {
        // Without this a former primary screen would go on reporting. On the first call both
        // connections are empty, and disconnecting them does nothing.
        QObject::disconnect(m_geometry);
        QObject::disconnect(m_scale);
        if (screen == nullptr)
            return;
        m_geometry =
            QObject::connect(screen, &QScreen::geometryChanged, this, [this] { m_changed(); });
        // A new scale makes the screen another size in the program's pixels, where the toolkit
        // reports it.
        m_scale = QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                                   [this] { m_changed(); });
    }

    std::function<void()> m_changed;
    QMetaObject::Connection m_geometry;
    QMetaObject::Connection m_scale;
};

ScreenWatcher::ScreenWatcher(std::function<void()> changed)
    : m_impl(std::make_unique<Impl>(std::move(changed)))
{}

ScreenWatcher::~ScreenWatcher() = default;

} // namespace platform
