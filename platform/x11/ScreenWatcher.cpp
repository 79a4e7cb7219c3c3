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
                             watch(screen);
                             m_changed();
                         });
        watch(QGuiApplication::primaryScreen());
    }

private:
    void watch(QScreen *screen)
    {
        QObject::disconnect(m_geometry);
        if (screen != nullptr)
            m_geometry =
                QObject::connect(screen, &QScreen::geometryChanged, this, [this] { m_changed(); });
    }

    std::function<void()> m_changed;
    QMetaObject::Connection m_geometry;
};

ScreenWatcher::ScreenWatcher(std::function<void()> changed)
    : m_impl(std::make_unique<Impl>(std::move(changed)))
{}

ScreenWatcher::~ScreenWatcher() = default;

} // namespace platform
